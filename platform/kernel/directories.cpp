// Directories: current folders, folders made and removed, host paths, the Windows directory,
// and the sweep of temporaries a crash left.
#include "hostkernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "kernel/dosname.h"
#include "dostime.h"

namespace {

// The pid in a temporary file name of this layer; 0 for any other name.
pid_t TemporaryOwner(const std::string& name) {
  size_t prefixLength = strlen(TempPrefix);
  if (name.compare(0, prefixLength, TempPrefix) != 0) return 0;
  char* end = nullptr;
  long pid = strtol(name.c_str() + prefixLength, &end, 10);
  if (end == nullptr || *end != '-' || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool ProcessIsGone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

bool StartsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
  if (prefix.size() > path.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (!SameName(path[i], prefix[i])) return false;
  }
  return true;
}

}  // namespace

TDosError THostFileServices::GetDir(uint8_t drive, std::string& dir) {
  char letter = DriveLetter(drive);
  if (letter == 0 || !Drives.OpenRoot(letter).Valid()) return DosError::InvalidDrive;
  dir = DosPathText(letter, Drives.CurrentDirectory(letter));
  return DosError::None;
}

TDosError THostFileServices::ChDir(const char* path) {
  char drive = 0;
  std::vector<std::string> components;
  if (TDosError error = View.Normalize(path, PathKind::Name, drive, components)) return error;
  TFd dir;
  std::vector<std::string> dosComponents;
  if (TDosError error = View.OpenDirectory(drive, components, dir, dosComponents)) {
    return error == DosError::InvalidDrive ? error : DosError::PathNotFound;
  }
  Drives.SetCurrentDirectory(drive, std::move(dosComponents));
  Drives.SetCurrentDrive(drive);
  return DosError::None;
}

TDosError THostFileServices::MkDir(const char* path) {
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (target.IsRoot() || target.Exists) return DosError::AccessDenied;
  if (mkdirat(target.Dir.Get(), target.Name.c_str(), 0777) != 0) return WriteError(errno);
  View.Cache().Changed(target.Dir.Get(), target.Name, {});
  NoteFolderChanged(target.Drive, target.Dir.Get(), target.DirStatus.st_dev,
                    target.DirStatus.st_ino);
  return DosError::None;
}

TDosError THostFileServices::RmDir(const char* path) {
  View.ReleaseHeldFolders();
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (target.IsRoot()) return DosError::AccessDenied;
  if (!IsDirectory(target)) return DosError::PathNotFound;
  // A directory that holds held files is not empty.
  if (!Held.empty() && HeldIn(target.Status.st_dev, target.Status.st_ino) != nullptr) {
    PutHeldInPlace(target.Drive);
  }
  if (StartsWith(Drives.CurrentDirectory(target.Drive), target.Components)) {
    return DosError::CurrentDirectory;
  }
  TFd inside(openat(target.Dir.Get(), target.Name.c_str(),
                    O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (inside.Valid()) RemoveLeftoverTemporaries(inside.Get());
  if (unlinkat(target.Dir.Get(), target.Name.c_str(), AT_REMOVEDIR) != 0) {
    return WriteError(errno);
  }
  View.Cache().Changed(target.Dir.Get(), {}, target.Name);
  NoteFolderChanged(target.Drive, target.Dir.Get(), target.DirStatus.st_dev,
                    target.DirStatus.st_ino);
  return DosError::None;
}

TDosError THostFileServices::HostPath(const char* path, std::string& hostPath) {
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Inspect(path, target); })) {
    return error;
  }
  std::string host = Drives.RootHostPath(target.Drive);
  if (host.empty()) return DosError::InvalidDrive;
  for (const std::string& component : target.HostComponents) {
    if (host.back() != '/') host += '/';
    host += component;
  }
  hostPath = std::move(host);
  return DosError::None;
}

uint16_t THostFileServices::GetWindowsDirectory(char* buffer, uint16_t size) {
  size_t length = strlen(WindowsDirectory);
  if (buffer == nullptr || size <= length) return 0;
  if (!Drives.OpenRoot('C').Valid()) return 0;
  memcpy(buffer, WindowsDirectory, length + 1);
  return static_cast<uint16_t>(length);
}

void THostFileServices::RemoveLeftoverTemporaries(int dirFd, const TDirListing* listing) {
  if (listing == nullptr) listing = View.Cache().Listing(dirFd);
  if (listing == nullptr) return;
  std::vector<std::string> leftovers;
  const pid_t self = TemporaryOwnerPid();
  for (const std::string& name : listing->Names) {
    pid_t owner = TemporaryOwner(name);
    if (owner != 0 && owner != self && ProcessIsGone(owner)) leftovers.push_back(name);
  }
  for (const std::string& name : leftovers) {
    struct stat status {};
    if (fstatat(dirFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISREG(status.st_mode) && unlinkat(dirFd, name.c_str(), 0) == 0) {
      View.Cache().Changed(dirFd, {}, name);
    }
  }
}
