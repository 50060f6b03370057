// What the families of the host kernel share: kinds of entry, writing and renaming, FUSE.
#include "hostkernel.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "kernel/hostdir.h"

namespace {

std::atomic<pid_t> OwnPid{0};

TDosError RenameError(int error) {
  // EINVAL: a directory moved into itself.
  return error == EINVAL ? DosError::AccessDenied : WriteError(error);
}

}  // namespace

bool IsRegular(const TDosTarget& target) { return target.Exists && S_ISREG(target.Status.st_mode); }

bool IsDirectory(const TDosTarget& target) {
  return target.Exists && S_ISDIR(target.Status.st_mode);
}

TDosError WriteAll(int fd, const char* data, size_t count, size_t& done) {
  done = 0;
  while (done < count) {
    ssize_t written = write(fd, data + done, count - done);
    // A signal that arrives before anything is written only repeats the call. done counts what was
    // written even when an error is returned.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return WriteError(errno);
    // No progress without an error is taken as a full disk; going on could loop for ever.
    if (written == 0) return DosError::DiskFull;
    done += static_cast<size_t>(written);
  }
  return DosError::None;
}

TDosError RenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
  if (renameat2(fromDir, from, toDir, to, RENAME_NOREPLACE) == 0) return DosError::None;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return RenameError(errno);
  // Where renameat2 cannot refuse to replace, a hard link does, since linkat fails if the new name
  // exists. The old name goes only after the new one is there.
  if (linkat(fromDir, from, toDir, to, 0) == 0) {
    unlinkat(fromDir, from, 0);
    return DosError::None;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return RenameError(errno);
  struct stat existing {};
  // Plain renameat replaces an existing file, so the new name is looked for first. This path
  // serves directories and file systems without hard links.
  if (fstatat(toDir, to, &existing, AT_SYMLINK_NOFOLLOW) == 0) return DosError::AccessDenied;
  if (renameat(fromDir, from, toDir, to) == 0) return DosError::None;
  return RenameError(errno);
}

void KeepTimeThroughRename(int dir, const std::string& name, const timespec& modified) {
  struct stat after {};
  if (fstatat(dir, name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISREG(after.st_mode) || SameTime(after.st_mtim, modified)) return;
  // utimensat sets both times, so the access time just read is passed back unchanged.
  const timespec times[2] = {after.st_atim, modified};
  utimensat(dir, name.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

pid_t TemporaryOwnerPid() {
  pid_t pid = OwnPid.load();
  if (pid != 0) return pid;
  // The static registers the handler once. It clears the stored pid in a forked child, whose
  // temporaries would otherwise carry the parent's pid.
  static const bool registered =
      pthread_atfork(nullptr, nullptr, [] { OwnPid.store(0); }) == 0;
  static_cast<void>(registered);
  pid = getpid();
  OwnPid.store(pid);
  return pid;
}
