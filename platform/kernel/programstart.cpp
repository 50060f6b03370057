// Programs: starting host programs for program words, their usage counts and other instances.
#include "platform/kernel/hostservices.h"

#include <sys/stat.h>

#include "platform/kernel/instance.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/hostshared.h"

namespace {

bool IsDosPathWord(const std::string& word) {
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

constexpr uint16_t ExecNotFound = 2;
constexpr uint16_t ExecNotProgram = 11;

}  // namespace

// The host command for a program word: the WIN.INI [HostPrograms] entry of its file name,
// the host file of a DOS path that names a program, or a known host program for
// NOTEPAD.EXE and WRITE.EXE. 0 when found, else the WinExec error.
uint16_t THostFileServices::HostCommand(const std::string& programWord,
                                        std::vector<std::string>& argv) {
  std::string programName = ProgramFileName(programWord);
  std::optional<std::string> winIni = ReadProfile("WIN.INI");
  std::optional<std::string> mapped =
      winIni ? TProfileText(*winIni).FileValue("HostPrograms", programName) : std::nullopt;
  if (mapped && !mapped->empty()) argv = SplitCommandLine(*mapped);
  if (!argv.empty()) return 0;
  TDosTarget target;
  auto lookUp = [&] { return View.Inspect(programWord.c_str(), target); };
  if (IsDosPathWord(programWord) && LookUpSeeingHeld(target, lookUp) == DosError::None &&
      target.Exists) {
    if (!IsRegular(target) || (target.Status.st_mode & S_IXUSR) == 0) return ExecNotProgram;
    std::string host;
    if (HostPath(programWord.c_str(), host) != DosError::None) return ExecNotFound;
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

uint16_t THostFileServices::WinExec(const char* commandLine, uint16_t /*show*/) {
  std::vector<std::string> words = SplitCommandLine(commandLine != nullptr ? commandLine : "");
  if (words.empty()) return ExecNotFound;
  std::vector<std::string> argv;
  if (uint16_t error = HostCommand(words[0], argv)) return error;
  // Each DOS path becomes one host path argument; other words pass as they are.
  for (size_t i = 1; i < words.size(); ++i) {
    if (!IsDosPathWord(words[i])) {
      argv.push_back(words[i]);
      continue;
    }
    std::string host;
    if (HostPath(words[i].c_str(), host) != DosError::None) return ExecNotFound;
    argv.push_back(host);
  }
  return Children.Start(argv);
}

int16_t THostFileServices::GetModuleUsage(uint16_t instance) { return Children.Usage(instance); }

bool THostFileServices::AnotherInstanceRunning(const char* programName) {
  if (programName == nullptr) return false;
  return AnotherInstanceHolds(InstanceLockDirectory(Setup.RuntimeDirectory), programName);
}
