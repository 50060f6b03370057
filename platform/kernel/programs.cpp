// Starting host programs for DOS program names, and watching for their end.
#include "kernel/programs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "kernel/dosname.h"
#include "hostkernel.h"
#include "profile.h"
#include "kernel/fileservices.h"

// Turns command lines and program names into host argument lists, then starts and tracks the
// processes. SplitCommandLine cuts text into words, ProgramFileName reduces one to the name that
// MappedHostCommand and KnownHostCommands look up, and Start finds argv[0] through FindOnPath
// before spawning it. The number Start returns is the key Usage needs later.
extern char** environ;

namespace {

// Start returns these in place of an instance number, so instance numbers begin at 32 to stay
// distinct from them.
constexpr uint16_t ExecOutOfMemory = 0;
constexpr uint16_t ExecNotFound = 2;
constexpr uint16_t ExecNotProgram = 11;

// Directories can pass the X_OK test too, hence the check for a regular file.
bool IsExecutableFile(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         access(path.c_str(), X_OK) == 0;
}

}  // namespace

// Empty when WIN.INI, the entry or its words are missing, on which HostCommand goes on to its
// other choices.
std::vector<std::string> MappedHostCommand(const std::string& programName) {
  std::optional<std::string> winIni = ReadSettingsFile("WIN.INI");
  std::optional<std::string> command =
      winIni ? TProfileText(*winIni).FileValue("HostPrograms", programName) : std::nullopt;
  return command ? SplitCommandLine(*command) : std::vector<std::string>{};
}

// Quotes group blanks and are dropped, even inside a word: a "b c"d "" gives a, b cd and an empty
// word. An unclosed quote runs to the end of the line.
std::vector<std::string> SplitCommandLine(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      inWord = true;
      continue;
    }
    if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      continue;
    }
    word += c;
    inWord = true;
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

std::string ProgramFileName(std::string_view word) {
  // C:\TOOLS\EDIT becomes EDIT.EXE; a name that already has a dot gets no extension.
  size_t cut = word.find_last_of("\\/:");
  std::string name = FoldCase(cut == std::string_view::npos ? word : word.substr(cut + 1));
  if (name.find('.') == std::string::npos) name += ".EXE";
  return name;
}

std::string FindOnPath(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos) return IsExecutableFile(program) ? program : "";
  const char* path = getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    // An empty PATH entry means the current folder, so /a::/b tries /a, then the current folder,
    // then /b.
    std::string candidate = std::string(dir.empty() ? std::string_view(".") : dir);
    candidate += '/';
    candidate += program;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

const std::vector<std::vector<std::string>>& KnownHostCommands(const std::string& programName) {
  static const std::vector<std::vector<std::string>> editors = {
      {"gnome-text-editor", "--standalone"},
      {"gedit", "--wait"},
      {"mousepad", "--disable-server"},
      {"kate", "--block"},
      {"xed", "--wait"},
      {"pluma"},
      {"featherpad", "--standalone"},
      {"leafpad"},
      {"xterm", "-e", "nano"},
  };
  // The order is the preference: HostCommand takes the first command whose program is found.
  static const std::vector<std::vector<std::string>> viewers = [] {
    std::vector<std::vector<std::string>> list = {
        {"libreoffice", "--nologo", "--norestore", "--writer"},
        {"abiword"},
    };
    list.insert(list.end(), editors.begin(), editors.end());
    return list;
  }();
  static const std::vector<std::vector<std::string>> none;
  if (programName == "NOTEPAD.EXE") return editors;
  if (programName == "WRITE.EXE") return viewers;
  return none;
}

uint16_t TChildTable::Start(const std::vector<std::string>& argv) {
  if (argv.empty()) return ExecNotFound;
  std::string program = FindOnPath(argv[0]);
  if (program.empty()) {
    struct stat status {};
    return stat(argv[0].c_str(), &status) == 0 ? ExecNotProgram : ExecNotFound;
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int error = posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ);
  if (error == ENOMEM) return ExecOutOfMemory;
  if (error == ENOENT) return ExecNotFound;
  if (error != 0) return ExecNotProgram;
  // Skips numbers still in Children and those below 32; after 65535 the counter wraps to 0 and
  // climbs back to 32.
  uint16_t instance = NextInstance;
  while (Children.count(instance) != 0 || instance < 32) ++instance;
  NextInstance = static_cast<uint16_t>(instance + 1);
  Children[instance] = pid;
  return instance;
}

int16_t TChildTable::Usage(uint16_t instance) {
  auto child = Children.find(instance);
  if (child == Children.end()) return 0;
  int status = 0;
  // WNOHANG keeps this from waiting. A finished child is reaped here, and its entry goes so that
  // the number can serve again.
  pid_t result = waitpid(child->second, &status, WNOHANG);
  if (result == 0) return 1;
  Children.erase(child);
  return 0;
}
