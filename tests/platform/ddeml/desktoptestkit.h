// Test kit for menu files: private XDG folders, key-file reading and Exec lines read back
// by the Desktop Entry rules, independently of the code that writes them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR at new folders below root for
// its lifetime; the variables before come back when it goes.
class TXdgFolders {
 public:
  explicit TXdgFolders(const std::string& root);
  ~TXdgFolders();
  TXdgFolders(const TXdgFolders&) = delete;
  TXdgFolders& operator=(const TXdgFolders&) = delete;

  std::string DataHome, ConfigHome, RuntimeDir;
  std::string Applications() const { return DataHome + "/applications"; }
  std::string DesktopDirectories() const { return DataHome + "/desktop-directories"; }
  std::string MergedMenus() const { return ConfigHome + "/menus/applications-merged"; }

 private:
  std::map<std::string, std::optional<std::string>> Saved;
};

// The keys of the [Desktop Entry] group, values as written (escapes not undone).
std::map<std::string, std::string> ReadDesktopEntry(const std::string& path);
// Undoes the string escapes of a key-file value.
std::string UnescapeStringValue(const std::string& value);
// Splits an unescaped Exec value into arguments: blanks separate, double quotes group, and
// inside them a backslash takes the next character literally; %% is one %. Gives nullopt
// for a line the rules forbid (an unclosed quote, a lone %, a reserved character outside
// quotes).
std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec);

// Sorted file names of a folder (empty when it is missing).
std::vector<std::string> FolderNames(const std::string& folder);

// The verdict of desktop-file-validate on a file, or nullopt when the tool is not installed.
// It passes only when the tool prints nothing, not even a hint.
struct TValidation {
  bool Passed = false;
  std::string Output;
};
std::optional<TValidation> ValidateDesktopFile(const std::string& path);
