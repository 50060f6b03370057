// Program starts: the host command for a program word, resolved through the directories of
// the kernel in force and started by its programs.
#include <sys/stat.h>

#include "kernel/fileservices.h"
#include "kernel/programs.h"

namespace {

bool IsDosPathWord(const std::string& word) {
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

constexpr uint16_t ExecNotFound = 2;
constexpr uint16_t ExecNotProgram = 11;

// The host command for a program word: the WIN.INI [HostPrograms] entry of its file name,
// the host file of a DOS path that names a program, or a known host program for
// NOTEPAD.EXE and WRITE.EXE. 0 when found, else the WinExec error.
uint16_t HostCommand(TDirectories& directories, const std::string& programWord,
                     std::vector<std::string>& argv) {
  std::string programName = ProgramFileName(programWord);
  argv = MappedHostCommand(programName);
  if (!argv.empty()) return 0;
  uint16_t attr = 0;
  if (IsDosPathWord(programWord) &&
      directories.GetFAttr(programWord.c_str(), attr) == DosError::None) {
    std::string host;
    if (directories.HostPath(programWord.c_str(), host) != DosError::None) return ExecNotFound;
    struct stat status {};
    if (lstat(host.c_str(), &status) != 0) return ExecNotFound;
    if (!S_ISREG(status.st_mode) || (status.st_mode & S_IXUSR) == 0) return ExecNotProgram;
    argv.push_back(host);
    return 0;
  }
  for (const std::vector<std::string>& command : KnownHostCommands(programName)) {
    if (FindOnPath(command[0]).empty()) continue;
    argv = command;
    return 0;
  }
  return ExecNotFound;
}

}  // namespace

uint16_t WinExec(const char* commandLine, uint16_t /*show*/) {
  std::vector<std::string> words = SplitCommandLine(commandLine != nullptr ? commandLine : "");
  if (words.empty()) return ExecNotFound;
  const TKernel kernel = Kernel();
  std::vector<std::string> argv;
  if (uint16_t error = HostCommand(kernel.Directories(), words[0], argv)) return error;
  // Each DOS path becomes one host path argument; other words pass as they are.
  for (size_t i = 1; i < words.size(); ++i) {
    if (!IsDosPathWord(words[i])) {
      argv.push_back(words[i]);
      continue;
    }
    std::string host;
    if (kernel.Directories().HostPath(words[i].c_str(), host) != DosError::None) {
      return ExecNotFound;
    }
    argv.push_back(host);
  }
  return kernel.Programs().StartProgram(argv);
}
