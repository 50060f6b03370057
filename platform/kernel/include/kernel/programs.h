// Starting host programs for DOS program names, and watching for their end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Splits a command line into words at blanks; double quotes group blanks into a word and
// are dropped. No shell sees the line.
std::vector<std::string> SplitCommandLine(std::string_view line);

// The file name of a program word, upper case, with .EXE added when it has no extension:
// "c:\windows\notepad" gives "NOTEPAD.EXE".
std::string ProgramFileName(std::string_view word);

// The host path of an executable on PATH; empty when there is none.
std::string FindOnPath(const std::string& program);

// The command WIN.INI's [HostPrograms] maps a program name to, split into words as
// SplitCommandLine splits it. The entry is taken as the file holds it, never turned into
// the programs' Windows-1252: it is host text. Empty when there is none or WIN.INI cannot
// be read.
std::vector<std::string> MappedHostCommand(const std::string& programName);

// The host commands tried, in order, for a program name when WIN.INI maps none; each
// keeps its window open until the user closes it. Empty for other names.
const std::vector<std::vector<std::string>>& KnownHostCommands(const std::string& programName);

// Children started by WinExec, by instance number.
class TChildTable {
 public:
  // Starts argv[0] (looked up on PATH when it has no slash). The instance (32 or more),
  // or 0 out of memory, 2 when the program is missing, 11 when it is no program.
  uint16_t Start(const std::vector<std::string>& argv);
  // 1 while the child runs, 0 once it has ended (the child is reaped) or is unknown.
  int16_t Usage(uint16_t instance);

 private:
  std::map<uint16_t, pid_t> Children;
  uint16_t NextInstance = 32;
};
