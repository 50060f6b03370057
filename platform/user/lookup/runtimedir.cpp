// Finding and checking the runtime directory; the only host-specific part of the lookup.
#include "runtimedir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The user the process runs as, which these programs never change.
uid_t User() {
  static const uid_t user = getuid();
  return user;
}

bool IsExistingDirectory(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool NamesRuntime(const char* runtime) {
  return runtime && runtime[0] == '/' && IsExistingDirectory(runtime);
}

std::string BaseDirectory(const char* runtime, bool named) {
  if (named)
    return std::string(runtime) + "/koplmate";
  return "/tmp/koplmate-" + std::to_string(User());
}

// A real directory of this user that nobody else may enter, as it stands now.
bool IsPrivate(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  return info.st_uid == User() && (info.st_mode & 077) == 0;
}

// Makes the directory when it is missing, then accepts it only when it is private.
bool PrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  return IsPrivate(path);
}

// The directories last found and accepted, and the variable they were found under: a
// window shown again looks only at whether both still stand as they were accepted.
struct TFound {
  std::string Variable;
  // Found under /tmp while the variable named no directory: taken again from the top once
  // the variable's directory is there.
  bool Fallback = false;
  std::string Base;
  std::string Windows;
};

TFound& Found() {
  static TFound found;
  return found;
}

}  // namespace

std::string WindowRuntimeDirectory() {
  TFound& found = Found();
  const char* variable = std::getenv("XDG_RUNTIME_DIR");
  const std::string current = variable ? variable : "";
  if (!found.Windows.empty() && found.Variable == current &&
      !(found.Fallback && NamesRuntime(variable)) && IsPrivate(found.Base) &&
      IsPrivate(found.Windows)) {
    return found.Windows;
  }
  found = TFound{};
  const bool named = NamesRuntime(variable);
  const std::string base = BaseDirectory(variable, named);
  if (!PrivateDirectory(base))
    return {};
  const std::string windows = base + "/windows";
  if (!PrivateDirectory(windows))
    return {};
  found = TFound{current, !named, base, windows};
  return windows;
}
