// The user's folders of the desktop's base directories, and whole-file writes into them.
#include "userfolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "kernel/hostdir.h"

namespace {

std::string HomeBased(const char* variable, const char* fallback) {
  const char* value = getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + fallback;
}

bool MakeFolders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string XdgDataHome() { return HomeBased("XDG_DATA_HOME", "/.local/share"); }
std::string XdgConfigHome() { return HomeBased("XDG_CONFIG_HOME", "/.config"); }

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  return !path.empty() && path[0] == '/' && MakeFolders(path) && ReplaceFileDurably(path, content);
}
