// Item command lines turned into host programs and arguments through the file services.
#include "itemcommand.h"

#include <filesystem>

#include "kernel/dospath.h"
#include "kernel/hostfiles.h"
#include "kernel/programs.h"
#include "kernel/fileservices.h"

namespace {

// Turns an item's command line into the words a launcher runs on the host. HostCommandOfItem tries
// the document form first, then takes the whole line as the path of a program. Both forms go
// through HostFileOf, which checks the DOS path and its attributes before asking for the host
// path. The item is assigned after the last check has passed, so a refusal leaves it as it was.
// Upper changes ASCII letters only, and comparisons of names and endings are made on its result.
std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool HasControlCharacter(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Four characters are the least that can name a file, as in C:\A. The length is checked first
// because the positions read below depend on it.
bool IsFullDosPath(std::string_view path) {
  if (path.size() < 4 || path.size() > MaxLayerPathLength) return false;
  char drive = static_cast<char>(Upper(path.substr(0, 1))[0]);
  return drive >= 'A' && drive <= 'Z' && path[1] == ':' && path[2] == '\\';
}

// The host path of an existing ordinary file.
bool HostFileOf(std::string_view dosPath, std::string& host) {
  if (!IsFullDosPath(dosPath)) return false;
  std::string path(dosPath);
  uint16_t attr = 0;
  if (GetFAttr(path.c_str(), attr) != DosError::None) return false;
  // Directories, volume labels and system files are refused although they exist.
  if ((attr & (faDirectory | faVolumeID | faSysFile)) != 0) return false;
  return Kernel().Directories().HostPath(path.c_str(), host) == DosError::None;
}

// Given in capitals to match the program word in DocumentCommand, such as C:\WINDOWS\WRITE.EXE.
std::string WindowsProgram(const char* name) {
  char windowsDir[MaxPathLength + 1] = {};
  if (GetWindowsDirectory(windowsDir, sizeof windowsDir) == 0) return {};
  return Upper(std::string(windowsDir) + "\\" + name);
}

// The desktop's default application comes before the known programs, whose switches are
// made for waiting on an editor rather than for a menu.
std::vector<std::string> StandIn(const std::string& programName) {
  // A command set by the user is taken without looking for it on PATH, unlike the choices below.
  std::vector<std::string> words = MappedHostCommand(programName);
  if (!words.empty()) return words;
  if (!FindOnPath("xdg-open").empty()) return {"xdg-open"};
  for (const std::vector<std::string>& command : KnownHostCommands(programName)) {
    if (!FindOnPath(command[0]).empty()) return command;
  }
  return {};
}

bool DocumentCommand(std::string_view commandLine, TItemCommand& item) {
  size_t blank = commandLine.find(' ');
  if (blank == std::string_view::npos) return false;
  std::string program = Upper(commandLine.substr(0, blank));
  std::string programName;
  for (const char* name : {"WRITE.EXE", "NOTEPAD.EXE"}) {
    if (program == WindowsProgram(name)) programName = name;
  }
  if (programName.empty()) return false;
  std::string document;
  // The line is split at its first blank only, so C:\WINDOWS\WRITE.EXE C:\DOCS\MY FILE.WRI gives
  // the document C:\DOCS\MY FILE.WRI. A second blank after the program would begin the path and
  // fail the check for a drive letter.
  if (!HostFileOf(commandLine.substr(blank + 1), document)) return false;
  std::vector<std::string> command = StandIn(programName);
  if (command.empty()) return false;
  // The document goes last, after whatever switches the command brings.
  command.push_back(document);
  item = {std::move(command), std::move(document), TItemKind::Document};
  return true;
}

// The prefix this process runs on, as an absolute path.
std::string PrefixOfThisProcess() {
  std::filesystem::path prefix(CompleteHostSetup({}).Prefix);
  std::error_code error;
  // The error code form does not throw on a file system error; an empty result tells
  // HostCommandOfItem to refuse the item.
  std::filesystem::path absolute = std::filesystem::absolute(prefix, error);
  return error ? std::string() : absolute.lexically_normal().string();
}

}  // namespace

bool HostCommandOfItem(std::string_view commandLine, TItemCommand& item) {
  if (commandLine.empty() || HasControlCharacter(commandLine)) return false;
  size_t blank = commandLine.find(' ');
  // A blank does not settle the form: C:\MY APPS\A.EXE fails as a document command and is then
  // tried below as one path.
  if (blank != std::string_view::npos && DocumentCommand(commandLine, item)) return true;
  // The whole line has to end in .EXE, in capitals or not, so a program followed by arguments is
  // refused.
  if (Upper(commandLine).ends_with(".EXE") == false) return false;
  std::string program;
  if (!HostFileOf(commandLine, program)) return false;
  std::string prefix = PrefixOfThisProcess();
  if (prefix.empty()) return false;
  item = {{"env", "KOPLMATE_PREFIX=" + prefix, program}, program, TItemKind::Program};
  return true;
}
