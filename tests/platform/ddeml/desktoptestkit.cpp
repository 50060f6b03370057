// Menu-file test kit: XDG folders, key files, Exec lines, desktop-file-validate.
#include "tests/platform/ddeml/desktoptestkit.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>

#include "tests/support/host/host.h"

namespace {

// A variable that was not set is kept as nullopt, apart from one set to an empty text, so that the
// destructor can unset the first and restore the second.
void Remember(std::map<std::string, std::optional<std::string>>& saved, const char* name) {
  const char* value = getenv(name);
  saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

TXdgFolders::TXdgFolders(const std::string& root)
    : DataHome(root + "/xdg-data"), ConfigHome(root + "/xdg-config"), RuntimeDir(root + "/xdg-runtime") {
  // The old values must be saved before the setenv calls below, or the destructor would bring back
  // the test folders.
  for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) Remember(Saved, name);
  // mkdir makes one level only, so root has to exist already. The runtime folder gets 0700 because
  // the XDG rules want it open to its owner alone.
  mkdir(DataHome.c_str(), 0755);
  mkdir(ConfigHome.c_str(), 0755);
  mkdir(RuntimeDir.c_str(), 0700);
  setenv("XDG_DATA_HOME", DataHome.c_str(), 1);
  setenv("XDG_CONFIG_HOME", ConfigHome.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", RuntimeDir.c_str(), 1);
}

TXdgFolders::~TXdgFolders() {
  for (const auto& [name, value] : Saved) {
    if (value) {
      setenv(name.c_str(), value->c_str(), 1);
    } else {
      unsetenv(name.c_str());
    }
  }
}

std::map<std::string, std::string> ReadDesktopEntry(const std::string& path) {
  std::map<std::string, std::string> keys;
  std::ifstream file(path);
  std::string line;
  bool inEntry = false;
  while (std::getline(file, line)) {
    if (!line.empty() && line[0] == '[') {
      // Any other group header ends the entry, so keys of later groups are left out.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    // The first equals sign divides key and value: "Exec=env A=B" gives the key "Exec" and the
    // value "env A=B". A key that occurs twice keeps its last value, and a missing file gives an
    // empty map.
    size_t equals = line.find('=');
    if (!inEntry || equals == std::string::npos) continue;
    keys[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return keys;
}

std::string UnescapeStringValue(const std::string& value) {
  std::string text;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept as it stands.
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    char next = value[++i];
    switch (next) {
      case 's': text += ' '; break;
      case 'n': text += '\n'; break;
      case 't': text += '\t'; break;
      case 'r': text += '\r'; break;
      default: text += next; break;
    }
  }
  return text;
}

std::optional<std::vector<std::string>> SplitExecLine(const std::string& exec) {
  constexpr std::string_view reserved = "\t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word so that a pair of quotes with nothing between them still yields an empty
  // argument, while a run of blanks yields none.
  bool inWord = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (c == ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '%') {
      if (i + 1 == exec.size() || exec[i + 1] != '%') return std::nullopt;
      word += '%';
      ++i;
      continue;
    }
    if (c != '"') {
      if (reserved.find(c) != std::string_view::npos) return std::nullopt;
      word += c;
      continue;
    }
    // Starts behind the opening quote and leaves i on the closing one, which the outer loop then
    // steps over. The word stays open, so a"b c"d becomes the single argument ab cd.
    for (++i;; ++i) {
      if (i >= exec.size()) return std::nullopt;
      if (exec[i] == '"') break;
      if (exec[i] == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
        continue;
      }
      if (exec[i] == '%') {
        if (i + 1 == exec.size() || exec[i + 1] != '%') return std::nullopt;
        ++i;
      }
      word += exec[i];
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, and tests compare the whole list.
  std::sort(names.begin(), names.end());
  return names;
}

std::optional<TValidation> ValidateDesktopFile(const std::string& path) {
  if (OnPath("desktop-file-validate").empty()) return std::nullopt;
  // popen reads standard output alone, so standard error is joined to it; otherwise messages there
  // would not count against the file.
  std::string command = "desktop-file-validate '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  TValidation validation;
  std::array<char, 512> chunk{};
  while (fgets(chunk.data(), chunk.size(), pipe)) validation.Output += chunk.data();
  // The tool prints errors, warnings and hints alike; a file passes when it prints nothing.
  validation.Passed = pclose(pipe) == 0 && validation.Output.empty();
  return validation;
}
