// Detection of another running copy of a program, through a per-user lock file.
#include "instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>

#include "kernel/dosname.h"

namespace {

// Locks held by this process, by lock file path. They stay open until the process ends,
// whatever becomes of the services object that took them.
std::map<std::string, int>& HeldLocks() {
  static std::map<std::string, int> locks;
  return locks;
}

std::mutex& LockTableMutex() {
  static std::mutex mutex;
  return mutex;
}

bool IsPrivateDirectory(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return false;
  return S_ISDIR(status.st_mode) && status.st_uid == getuid() && (status.st_mode & 077) == 0;
}

std::string LockFileName(const std::string& programName) {
  std::string name = "koplmate-";
  for (char c : FoldCase(programName)) {
    bool plain =
        (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    name += plain ? c : '_';
  }
  return name + ".lock";
}

}  // namespace

std::string InstanceLockDirectory(const std::string& runtimeDir) {
  if (!runtimeDir.empty()) return runtimeDir;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return runtime;
  std::string fallback = "/tmp/koplmate-" + std::to_string(getuid());
  mkdir(fallback.c_str(), 0700);
  // Someone else's directory of that name, or one others may write to, is not used.
  return IsPrivateDirectory(fallback) ? fallback : std::string();
}

bool AnotherInstanceHolds(const std::string& lockDir, const std::string& programName) {
  if (lockDir.empty()) return false;
  std::string path = lockDir + "/" + LockFileName(programName);
  std::lock_guard<std::mutex> guard(LockTableMutex());
  if (HeldLocks().count(path) != 0) return false;
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    HeldLocks()[path] = fd;
    return false;
  }
  bool held = errno == EWOULDBLOCK;
  close(fd);
  return held;
}
