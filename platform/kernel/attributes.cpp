// Attributes of files and folders, erasing files and renaming them.
#include "hostkernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "kernel/dosname.h"

TDosError THostFileServices::GetFAttr(const char* path, uint16_t& attr) {
  attr = 0;
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Inspect(path, target); })) {
    return error;
  }
  if (!target.Exists) return DosError::FileNotFound;
  attr = DosAttributes(target.Status, target.Name);
  return DosError::None;
}

TDosError THostFileServices::SetFAttr(const char* path, uint16_t attr) {
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (!target.Exists) return DosError::FileNotFound;
  if ((attr & (faDirectory | faVolumeID)) != 0) return DosError::AccessDenied;
  if (target.IsRoot() || IsDirectory(target)) return DosError::None;
  if (!IsRegular(target)) return DosError::AccessDenied;
  // Only the read-only bit has a host form; hidden, system and archive are what the
  // name and kind of the entry make them.
  mode_t mode = target.Status.st_mode & 07777;
  mode = (attr & faReadOnly) != 0 ? mode & ~mode_t{0222} : mode | S_IWUSR;
  if (fchmodat(target.Dir.Get(), target.Name.c_str(), mode, 0) != 0) return WriteError(errno);
  return DosError::None;
}

TDosError THostFileServices::Erase(const char* path) {
  TDosTarget target;
  if (TDosError error = LookUpSeeingHeld(target, [&] { return View.Resolve(path, target); })) {
    return error;
  }
  if (!target.Exists) return DosError::FileNotFound;
  if (!IsRegular(target) || IsReadOnly(target.Status)) return DosError::AccessDenied;
  if (unlinkat(target.Dir.Get(), target.Name.c_str(), 0) != 0) return WriteError(errno);
  View.Cache().Changed(target.Dir.Get(), {}, target.Name);
  NoteFolderChanged(target.Drive, target.Dir.Get(), target.DirStatus.st_dev,
                    target.DirStatus.st_ino);
  return DosError::None;
}

TDosError THostFileServices::Rename(const char* from, const char* to) {
  View.ReleaseHeldFolders();
  TDosTarget source, dest;
  char drive = 0;
  std::vector<std::string> wanted;
  auto lookUp = [&] {
    if (TDosError error = View.Resolve(from, source)) return error;
    if (TDosError error = View.Normalize(to, PathKind::Name, drive, wanted)) return error;
    return View.Resolve(drive, wanted, dest);
  };
  if (TDosError error = lookUp()) return error;
  if (NamesHeldFile(source) || NamesHeldFile(dest)) {
    PutHeldInPlace(source.Drive);
    PutHeldInPlace(dest.Drive);
    if (TDosError error = lookUp()) return error;
  }
  if (source.Drive != dest.Drive) return DosError::NotSameDevice;
  if (!source.Exists) return DosError::FileNotFound;
  if (source.IsRoot() || dest.IsRoot()) return DosError::AccessDenied;
  if (!IsRegular(source) && !IsDirectory(source)) return DosError::AccessDenied;
  std::string newName = dest.Name;
  if (dest.Exists) {
    // Only a change of letter case of the same entry may name an existing entry.
    bool sameDir = source.DirStatus.st_dev == dest.DirStatus.st_dev &&
                   source.DirStatus.st_ino == dest.DirStatus.st_ino;
    bool same = sameDir && dest.Status.st_ino == source.Status.st_ino && dest.Name == source.Name;
    if (!same) return DosError::AccessDenied;
    // A change of case takes the spelling asked for, in UTF-8; the same DOS name asked
    // again leaves the host name as it is, in whichever view it is seen.
    if (wanted.back() == source.Components.back()) return DosError::None;
    newName = HostNameOf(wanted.back());
  }
  TDosError error =
      RenameNoReplace(source.Dir.Get(), source.Name.c_str(), dest.Dir.Get(), newName.c_str());
  if (error) {
    View.Cache().Forget(source.Dir.Get());
    View.Cache().Forget(dest.Dir.Get());
    return error;
  }
  if (IsRegular(source) && OnFuseDevice(dest.Dir.Get(), dest.DirStatus.st_dev)) {
    KeepTimeThroughRename(dest.Dir.Get(), newName, source.Status.st_mtim);
  }
  View.Cache().Changed(source.Dir.Get(), {}, source.Name);
  View.Cache().Changed(dest.Dir.Get(), newName, {});
  NoteFolderChanged(source.Drive, source.Dir.Get(), source.DirStatus.st_dev,
                    source.DirStatus.st_ino);
  NoteFolderChanged(dest.Drive, dest.Dir.Get(), dest.DirStatus.st_dev, dest.DirStatus.st_ino);
  return DosError::None;
}
