// The DOS view of the host: DOS paths resolved, component by component, onto host entries.
#include "platform/kernel/dosview.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "platform/kernel/dosname.h"

uint16_t DosAttributes(const struct stat& status, std::string_view name) {
  uint16_t attr = 0;
  if (S_ISDIR(status.st_mode)) {
    attr |= faDirectory;
  } else if (S_ISREG(status.st_mode)) {
    attr |= faArchive;
  } else {
    attr |= faSysFile;
  }
  if (IsReadOnly(status)) attr |= faReadOnly;
  if (!name.empty() && name.front() == '.') attr |= faHidden;
  return attr;
}

bool IsReadOnly(const struct stat& status) {
  return !S_ISLNK(status.st_mode) && (status.st_mode & S_IWUSR) == 0;
}

TDosError TDosView::Normalize(const char* text, PathKind kind, char& drive,
                              std::vector<std::string>& components) const {
  TPathParts parts;
  if (TDosError error = SplitDosPath(text, kind, parts)) return error;
  drive = parts.Drive != 0 ? parts.Drive : Drives.CurrentDrive();
  static const std::vector<std::string> root;
  const std::vector<std::string>& base = parts.Absolute ? root : Drives.CurrentDirectory(drive);
  components = ApplySteps(base, parts.Steps);
  if (DosPathText(drive, components).size() > static_cast<size_t>(MaxLayerPathLength)) {
    return DosError::PathNotFound;
  }
  return DosError::None;
}

TDosError TDosView::Resolve(const char* text, TDosTarget& target) {
  char drive = 0;
  std::vector<std::string> components;
  if (TDosError error = Normalize(text, PathKind::Name, drive, components)) return error;
  return Resolve(drive, components, target);
}

TDosError TDosView::Resolve(char drive, const std::vector<std::string>& components,
                            TDosTarget& target) {
  target = TDosTarget{};
  target.Drive = drive;
  TFd dir = Drives.OpenRoot(drive);
  if (!dir.Valid()) return DosError::InvalidDrive;
  if (components.empty()) {
    if (fstat(dir.Get(), &target.Status) != 0) return ReadError(errno);
    target.Dir = std::move(dir);
    target.Exists = true;
    return DosError::None;
  }
  if (components.size() > 2 &&
      OpenThroughCache(components, dir, target.Components, target.HostComponents)) {
    // The directory that holds the entry is open; its own listing is looked at below.
  } else {
    for (size_t i = 0; i + 1 < components.size(); ++i) {
      const TDirListing* listing = DirCache.Listing(dir.Get());
      if (listing == nullptr) return DosError::AccessDenied;
      std::string hostName;
      int count = listing->Find(components[i], hostName);
      if (count == 0) return DosError::PathNotFound;
      if (count > 1) return DosError::AccessDenied;
      TFd next(
          openat(dir.Get(), hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next.Valid()) return errno == EACCES ? DosError::AccessDenied : DosError::PathNotFound;
      dir = std::move(next);
      target.Components.push_back(DosNameOf(hostName));
      target.HostComponents.push_back(std::move(hostName));
    }
  }
  const TDirListing* listing = DirCache.Listing(dir.Get(), &target.DirStatus);
  if (listing == nullptr) return DosError::AccessDenied;
  std::string hostName;
  int count = listing->Find(components.back(), hostName);
  if (count > 1) return DosError::AccessDenied;
  target.Name = count == 1 ? hostName : HostNameOf(components.back());
  target.Components.push_back(count == 1 ? DosNameOf(hostName) : components.back());
  target.HostComponents.push_back(target.Name);
  if (count == 1) {
    target.Exists = fstatat(dir.Get(), hostName.c_str(), &target.Status, AT_SYMLINK_NOFOLLOW) == 0;
  }
  target.Dir = std::move(dir);
  return DosError::None;
}

// The directories on the way to the entry, looked up in listings the cache may use
// (found through the status of each directory below the root), and the directory that
// holds the entry opened in one call that follows no symbolic link. False, with dir and
// the components as they were, when a listing would have to be read or the call is not
// there: the caller then opens the path directory by directory.
bool TDosView::OpenThroughCache(const std::vector<std::string>& components, TFd& dir,
                                std::vector<std::string>& dosComponents,
                                std::vector<std::string>& hostComponents) {
  std::string hostPath;
  std::vector<std::string> hosts;
  struct stat status {};
  if (fstat(dir.Get(), &status) != 0) return false;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    if (i > 0) {
      if (fstatat(dir.Get(), hostPath.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISDIR(status.st_mode)) {
        return false;
      }
    }
    const TDirListing* listing = DirCache.Cached(status);
    std::string hostName;
    if (listing == nullptr || listing->Find(components[i], hostName) != 1) return false;
    if (i > 0) hostPath += '/';
    hostPath += hostName;
    hosts.push_back(std::move(hostName));
  }
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd = syscall(SYS_openat2, dir.Get(), hostPath.c_str(), &how, sizeof how);
  if (fd < 0) return false;
  dir = TFd(static_cast<int>(fd));
  for (const std::string& host : hosts) dosComponents.push_back(DosNameOf(host));
  hostComponents = std::move(hosts);
  return true;
}

TDosError TDosView::Inspect(const char* text, TDosTarget& target) {
  char drive = 0;
  std::vector<std::string> components;
  if (TDosError error = Normalize(text, PathKind::Name, drive, components)) return error;
  return Inspect(drive, components, target);
}

const TDirListing* TDosView::ListingAt(int base, const std::string& path, const struct stat& status,
                                       bool followLast) {
  if (const TDirListing* cached = DirCache.Cached(status)) return cached;
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
  TFd dir(openat(base, path.c_str(), flags));
  if (!dir.Valid()) return nullptr;
  return DirCache.Listing(dir.Get());
}

TDosError TDosView::Inspect(char drive, const std::vector<std::string>& components,
                            TDosTarget& target) {
  target = TDosTarget{};
  target.Drive = drive;
  int base = -1;
  std::string path;
  struct stat status {};
  if (!Drives.RootBase(drive, base, path, status) || !S_ISDIR(status.st_mode)) {
    return DosError::InvalidDrive;
  }
  target.Status = status;
  target.Exists = true;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    const TDirListing* listing = ListingAt(base, path, status, i == 0);
    if (listing == nullptr) return DosError::AccessDenied;
    std::string hostName;
    int count = listing->Find(components[i], hostName);
    if (count > 1) return DosError::AccessDenied;
    if (count == 0 && !last) return DosError::PathNotFound;
    if (count == 0) {
      target.Exists = false;
      target.Name = HostNameOf(components[i]);
      target.Components.push_back(components[i]);
      target.HostComponents.push_back(target.Name);
      return DosError::None;
    }
    path += '/';
    path += hostName;
    target.Components.push_back(DosNameOf(hostName));
    target.HostComponents.push_back(hostName);
    if (fstatat(base, path.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!last) return DosError::PathNotFound;
      target.Exists = false;
    }
    if (!last && !S_ISDIR(status.st_mode)) return DosError::PathNotFound;
  }
  if (!components.empty()) {
    target.Name = target.HostComponents.back();
    target.Status = status;
  }
  return DosError::None;
}

TDosError TDosView::OpenDirectory(char drive, const std::vector<std::string>& components, TFd& dir,
                                  std::vector<std::string>& dosComponents) {
  TDosTarget target;
  if (TDosError error = Resolve(drive, components, target)) return error;
  dosComponents = target.Components;
  if (target.IsRoot()) {
    dir = std::move(target.Dir);
    return DosError::None;
  }
  if (!target.Exists || !S_ISDIR(target.Status.st_mode)) return DosError::PathNotFound;
  dir = TFd(openat(target.Dir.Get(), target.Name.c_str(),
                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.Valid()) return errno == EACCES ? DosError::AccessDenied : DosError::PathNotFound;
  return DosError::None;
}

namespace {

// The errors that mean the same for reading and writing; otherwise for the rest.
TDosError CommonError(int error, TDosError otherwise) {
  switch (error) {
    case EACCES:
    case EPERM:
    case ELOOP:
      return DosError::AccessDenied;
    case ENOENT:
      return DosError::FileNotFound;
    case ENOTDIR:
      return DosError::PathNotFound;
    case EMFILE:
    case ENFILE:
      return DosError::TooManyOpenFiles;
    default:
      return otherwise;
  }
}

}  // namespace

TDosError WriteError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return DosError::DiskFull;
    case EROFS:
      return DosError::WriteProtected;
    case EEXIST:
    case ENOTEMPTY:
    case EISDIR:
    case EBUSY:
      return DosError::AccessDenied;
    case EXDEV:
      return DosError::NotSameDevice;
    default:
      return CommonError(error, DosError::WriteFault);
  }
}

TDosError ReadError(int error) { return CommonError(error, DosError::ReadFault); }
