// Finding and checking the runtime directory; the only host-specific part of the lookup.
#include "platform/user/lookup/runtimedir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool IsExistingDirectory(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

std::string BaseDirectory() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/' && IsExistingDirectory(runtime))
    return std::string(runtime) + "/koplmate";
  return "/tmp/koplmate-" + std::to_string(getuid());
}

// Makes the directory when it is missing, then accepts it only when it is a real
// directory of this user that nobody else may enter.
bool PrivateDirectory(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
    return false;
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return false;
  return info.st_uid == getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::string WindowRuntimeDirectory() {
  const std::string base = BaseDirectory();
  if (!PrivateDirectory(base))
    return {};
  const std::string windows = base + "/windows";
  if (!PrivateDirectory(windows))
    return {};
  return windows;
}
