// The DOS view of the host: DOS paths resolved, component by component, onto host entries.
#include "dosview.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "kernel/dosname.h"

// Resolves DOS paths onto host entries through cached directory listings, and turns file modes and
// errno values into DOS attributes and errors. Path text is normalized against the drive table,
// then either walked with open descriptors (Resolve) or checked by status alone (Inspect).
// ResolveForFile first tries a folder held from a recent look-up, and otherwise uses Resolve and
// tries to hold the folder it reached. The listing cache and the held folders are shared state,
// and both are dropped when the mount count is found changed after a drive's root is reached.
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
  // Only the owner's write bit counts, so mode 0464 is read-only even though the group may write.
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
  // The length is checked again after joining, since a short relative path can grow past the limit
  // below a deep current directory.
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
  // The root is opened first, so a mount that opening it triggers is already counted here.
  NoteMounts();
  if (components.empty()) {
    if (fstat(dir.Get(), &target.Status) != 0) return ReadError(errno);
    target.Dir = std::move(dir);
    target.Exists = true;
    return DosError::None;
  }
  // With two components or fewer there is at most one directory to open, so the shortcut is tried
  // only for longer paths. When it fails, dir is still the root and the walk below starts from
  // there.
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
      // More than one host entry answers to this DOS name, and none is picked over the others.
      if (count > 1) return DosError::AccessDenied;
      TFd next(
          openat(dir.Get(), hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      // A symbolic link put in place of the directory makes this open fail too, and so counts as a
      // missing path.
      if (!next.Valid()) return errno == EACCES ? DosError::AccessDenied : DosError::PathNotFound;
      dir = std::move(next);
      // The DOS name has to be made before the next line moves hostName away.
      target.Components.push_back(DosNameOf(hostName));
      target.HostComponents.push_back(std::move(hostName));
    }
  }
  return FindLast(components.back(), std::move(dir), target);
}

TDosError TDosView::FindLast(const std::string& name, TFd dir, TDosTarget& target) {
  // The descriptor number is read before the move, which leaves dir empty; target then keeps the
  // folder open.
  const int dirFd = dir.Get();
  target.Dir = std::move(dir);
  return FindLastIn(name, dirFd, target);
}

// A missing last component is not an error: the result is None with Exists false, and Name holds
// the host name to create it under. Callers therefore have to test Exists themselves.
TDosError TDosView::FindLastIn(const std::string& name, int dirFd, TDosTarget& target,
                               bool reading) {
  const TDirListing* listing = DirCache.Listing(dirFd, &target.DirStatus);
  if (listing == nullptr) return DosError::AccessDenied;
  std::string hostName;
  unsigned char kind = DT_UNKNOWN;
  int count = listing->Find(name, hostName, kind);
  if (count > 1) return DosError::AccessDenied;
  target.Name = count == 1 ? hostName : HostNameOf(name);
  target.Components.push_back(count == 1 ? DosNameOf(hostName) : name);
  target.HostComponents.push_back(target.Name);
  // The listing already tells that this is a regular file, so the status call is spared. Only the
  // type bits of Status are set, and KindOnly warns that size, times and permissions are not
  // filled in.
  if (count == 1 && reading && kind == DT_REG) {
    target.Exists = true;
    target.KindOnly = true;
    target.Status.st_mode = S_IFREG;
  } else if (count == 1) {
    // An entry that was listed but has gone since then ends up as not existing.
    target.Exists = fstatat(dirFd, hostName.c_str(), &target.Status, AT_SYMLINK_NOFOLLOW) == 0;
  }
  return DosError::None;
}

TDosError TDosView::ResolveForFile(const char* text, TDosTarget& target, bool lend,
                                   bool reading) {
  char drive = 0;
  std::vector<std::string> components;
  if (TDosError error = Normalize(text, PathKind::Name, drive, components)) return error;
  // With a single component the folder is the drive root itself, which is not held.
  if (components.size() >= 2 && TakeHeldFolder(drive, components, target, lend)) {
    TDosError error = lend ? FindLastIn(components.back(), target.LentDir, target, reading)
                           : FindLast(components.back(), std::move(target.Dir), target);
    // A folder removed since it was held is looked for again from the root.
    if (!error && target.DirStatus.st_nlink > 0) return error;
    // This is also reached when the look-up in the held folder gave an error, so the walk from the
    // root decides the answer. Resolve resets target first, which drops a LentDir whose holder was
    // just released.
    ReleaseHeldFolders();
  }
  if (TDosError error = Resolve(drive, components, target)) return error;
  // Runs after a successful Resolve because it relies on the DirStatus and HostComponents filled
  // in there. The last entry itself may be missing.
  if (components.size() >= 2) HoldFolder(components, target);
  return DosError::None;
}

namespace {

// Adding, removing or renaming an entry changes a folder's modification time, and changing its
// permissions or owner changes its status time, so equal values mean the way through it still
// holds.
bool SameFolderState(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && SameTime(a.st_mtim, b.st_mtim) &&
         SameTime(a.st_ctim, b.st_ctim);
}

// The asked list lacks the final name, so a held A\B serves a\b\F.TXT: two steps plus one make
// three, and letter case is ignored.
bool SameFolders(const std::vector<std::string>& asked, const std::vector<std::string>& components) {
  if (asked.size() + 1 != components.size()) return false;
  for (size_t i = 0; i < asked.size(); ++i) {
    if (!SameName(asked[i], components[i])) return false;
  }
  return true;
}

}  // namespace

bool TDosView::TakeHeldFolder(char drive, const std::vector<std::string>& components,
                              TDosTarget& target, bool lend) {
  const auto now = std::chrono::steady_clock::now();
  // Expired folders are dropped before the search, so none of them can be found below.
  std::erase_if(Held, [&](const THeldFolder& held) { return now - held.Since >= HeldFolderLifetime; });
  auto held = std::find_if(Held.begin(), Held.end(), [&](const THeldFolder& folder) {
    return folder.Drive == drive && SameFolders(folder.Asked, components);
  });
  if (held == Held.end()) return false;
  TFd dir;
  const bool still = StillAsHeld(*held);
  // A duplicate gives target a descriptor of its own, which outlives the held folder; lending
  // saves that call but ties target to the folder's stay in Held.
  if (still && !lend) dir = TFd(fcntl(held->Dir.Get(), F_DUPFD_CLOEXEC, 0));
  // A folder that changed or could not be duplicated is forgotten at once, and the caller resolves
  // from the root.
  if (!still || (!lend && !dir.Valid())) {
    Held.erase(held);
    return false;
  }
  target = TDosTarget{};
  target.Drive = drive;
  target.Components = held->DosComponents;
  target.HostComponents = held->HostComponents;
  if (lend) {
    target.LentDir = held->Dir.Get();
  } else {
    target.Dir = std::move(dir);
  }
  return true;
}

// Compares the folders above the held one with their recorded state, through descriptors and not
// paths. The held folder's own changes do not matter here, because its listing is asked for again
// when the last name is looked up.
bool TDosView::StillAsHeld(const THeldFolder& held) const {
  struct stat status {};
  if (held.Devices && (!Drives.DevicesStatus(status) || !SameFolderState(status, held.DevicesStatus))) {
    return false;
  }
  for (size_t i = 0; i < held.Way.size(); ++i) {
    if (fstat(held.Way[i].Get(), &status) != 0 || !SameFolderState(status, held.WayStatus[i])) {
      return false;
    }
  }
  return true;
}

// Needs at least one component in both lists, since the last is cut off each. It gives up silently
// when the folder cannot be held, which costs only a full walk next time.
void TDosView::HoldFolder(const std::vector<std::string>& components, const TDosTarget& target) {
  std::vector<std::string> asked(components.begin(), components.end() - 1);
  // The older record of the same folder goes before any early return, so a stale one is not left
  // behind and no folder is held twice.
  std::erase_if(Held, [&](const THeldFolder& held) {
    return held.Drive == target.Drive && SameFolders(held.Asked, components);
  });
  THeldFolder held;
  // Taken before the root is opened, so that a drive link changed in between shows up as a
  // difference at the next use.
  held.Devices = Drives.DevicesStatus(held.DevicesStatus);
  // A link replaced in the tick of an earlier change would leave the folder's times as
  // they were.
  if (held.Devices && !SettledBy(held.DevicesStatus, HostNow())) return;
  if (!OpenWay(components, target, held)) return;
  // New folders are appended, so the first one is the oldest.
  if (Held.size() >= MaxHeldFolders) Held.erase(Held.begin());
  held.Drive = target.Drive;
  held.Asked = std::move(asked);
  held.DosComponents.assign(target.Components.begin(), target.Components.end() - 1);
  held.HostComponents.assign(target.HostComponents.begin(), target.HostComponents.end() - 1);
  held.Since = std::chrono::steady_clock::now();
  Held.push_back(std::move(held));
}

// Walks the path a second time to collect descriptors, reading no listing from disk. On failure
// held may be partly filled, so the caller has to discard it.
bool TDosView::OpenWay(const std::vector<std::string>& components, const TDosTarget& target,
                       THeldFolder& held) {
  TFd step = Drives.OpenRoot(target.Drive);
  NoteMounts();
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    struct stat status {};
    if (!step.Valid() || fstat(step.Get(), &status) != 0) return false;
    const TDirListing* listing = DirCache.Cached(status);
    std::string hostName;
    // Another host name here means the directory changed after the look-up, and the way would not
    // lead to target's folder.
    if (listing == nullptr || listing->Find(components[i], hostName) != 1 ||
        hostName != target.HostComponents[i]) {
      return false;
    }
    TFd next(openat(step.Get(), hostName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    held.Way.push_back(std::move(step));
    // This status was read before the next folder was opened, so a later change to the directory
    // differs from it and is noticed by StillAsHeld.
    held.WayStatus.push_back(status);
    step = std::move(next);
  }
  // Device and inode number must match the folder that the look-up used, in case another was put
  // under the same name meanwhile.
  struct stat reached {};
  if (!step.Valid() || fstat(step.Get(), &reached) != 0 ||
      reached.st_dev != target.DirStatus.st_dev || reached.st_ino != target.DirStatus.st_ino) {
    return false;
  }
  held.Dir = std::move(step);
  return true;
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
    // The first round uses the root's own status from above. Later rounds check the path built so
    // far, such as "A" and then "A/B", always relative to the root.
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
  // O_NOFOLLOW would guard only the final component; this flag refuses a symbolic link at any
  // point of the path.
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd = syscall(SYS_openat2, dir.Get(), hostPath.c_str(), &how, sizeof how);
  if (fd < 0) return false;
  // The outputs change only from here on, so each earlier return leaves them untouched for the
  // caller's own walk.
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

// Clearing Held also ends any descriptor lent from it, so a LentDir must not be used after a call
// that gets here.
void TDosView::NoteMounts() {
  const uint64_t changes = Drives.MountChanges();
  if (changes == MountChangesSeen) return;
  MountChangesSeen = changes;
  DirCache.Clear();
  Held.clear();
}

const TDirListing* TDosView::ListingAt(int base, const std::string& path, const struct stat& status,
                                       bool followLast) {
  // A listing cached for this status saves opening the directory.
  if (const TDirListing* cached = DirCache.Cached(status)) return cached;
  // Inspect sets followLast only for the drive root, whose path may itself be a link; a link in
  // place of any folder below is refused.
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
  NoteMounts();
  target.Status = status;
  target.Exists = true;
  for (size_t i = 0; i < components.size(); ++i) {
    bool last = i + 1 == components.size();
    // Status still describes the containing directory here; the look-up below overwrites it with
    // the entry's own.
    if (last) target.DirStatus = status;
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
      // An entry that vanished after it was listed is an error on the way, but for the last
      // component just means that it does not exist.
      if (!last) return DosError::PathNotFound;
      target.Exists = false;
    }
    // The status was taken without following links, so a symbolic link to a directory is refused
    // here as well.
    if (!last && !S_ISDIR(status.st_mode)) return DosError::PathNotFound;
  }
  // For a root, Name stays empty and Status remains that of the root directory set before the
  // loop.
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
  // A root has no entry to open by name; Resolve already left its descriptor in target.Dir.
  if (target.IsRoot()) {
    dir = std::move(target.Dir);
    return DosError::None;
  }
  if (!target.Exists || !S_ISDIR(target.Status.st_mode)) return DosError::PathNotFound;
  // The type was checked above, but the entry may be replaced before this open, so the flags
  // demand a real directory again.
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

// Handles the errors with a special meaning for changes and passes the rest on. An errno neither
// switch knows, such as EIO, becomes WriteFault here and ReadFault in ReadError.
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
