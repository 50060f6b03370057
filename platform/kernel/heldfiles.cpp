// New files held back from their final names until the folder is put in place at once.
#include "platform/kernel/hostservices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/kernel/dosname.h"
#include "platform/kernel/hostshared.h"

namespace {

// Syncs a file written and closed before, through a descriptor of its own.
TDosError SyncByName(int dirFd, const std::string& name) {
  TFd file(openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!file.Valid()) return WriteError(errno);
  if (fsync(file.Get()) != 0) return WriteError(errno);
  return DosError::None;
}

}  // namespace

const THostFileServices::THeldFiles* THostFileServices::HeldIn(dev_t device, ino_t inode) const {
  for (const THeldFiles& folder : Held) {
    if (folder.Device == device && folder.Inode == inode) return &folder;
  }
  return nullptr;
}

bool THostFileServices::HoldsName(dev_t device, ino_t inode, const std::string& folded) const {
  const THeldFiles* folder = HeldIn(device, inode);
  return folder != nullptr && folder->Names.count(folded) != 0;
}

bool THostFileServices::NamesHeldFile(const TDosTarget& target) const {
  if (Held.empty() || target.IsRoot()) return false;
  return HoldsName(target.DirStatus.st_dev, target.DirStatus.st_ino,
                   FoldCase(target.Components.back()));
}

bool THostFileServices::MayNameHeldFile(const TDosTarget& target) const {
  if (Held.empty() || target.IsRoot()) return false;
  const THeldFiles* folder = HeldIn(target.DirStatus.st_dev, target.DirStatus.st_ino);
  return folder != nullptr && folder->Letters.count(FoldLetters(target.Components.back())) != 0;
}

void THostFileServices::HoldNewFiles(bool hold) {
  HoldingNewFiles = hold;
  if (!hold) PutHeldInPlace(0);
}

void THostFileServices::Hold(TOpenFile& file) {
  auto folder = std::find_if(Held.begin(), Held.end(), [&](const THeldFiles& held) {
    return held.Device == file.DirDevice && held.Inode == file.DirInode;
  });
  if (folder == Held.end()) {
    THeldFiles held;
    held.Drive = file.Drive;
    held.Dir = std::move(file.Dir);
    held.Device = file.DirDevice;
    held.Inode = file.DirInode;
    folder = Held.insert(Held.end(), std::move(held));
  }
  // The listing stays current with the temporary in it, as the folder now is.
  View.Cache().Changed(folder->Dir->Get(), file.TempName, {});
  folder->Names.insert(FoldCase(DosNameOf(file.FinalName)));
  folder->Letters.insert(FoldLetters(DosNameOf(file.FinalName)));
  folder->Files.emplace_back(std::move(file.TempName), std::move(file.FinalName));
}

void THostFileServices::PutHeldInPlace(char drive) {
  std::vector<THeldFiles> folders;
  for (auto folder = Held.begin(); folder != Held.end();) {
    if (drive != 0 && folder->Drive != drive) {
      ++folder;
      continue;
    }
    folders.push_back(std::move(*folder));
    folder = Held.erase(folder);
  }
  // The data first: one sync of each file system, or on FUSE one of each file.
  struct TDeviceSync {
    bool Fuse = false;
    TDosError Error = DosError::None;
  };
  std::map<dev_t, TDeviceSync> devices;
  for (const THeldFiles& folder : folders) {
    auto [device, fresh] = devices.try_emplace(folder.Device);
    if (!fresh) continue;
    device->second.Fuse = OnFuse(folder.Dir->Get());
    if (!device->second.Fuse && syncfs(folder.Dir->Get()) != 0) {
      device->second.Error = WriteError(errno);
    }
  }
  for (const THeldFiles& folder : folders) {
    const TDeviceSync& sync = devices[folder.Device];
    const int dir = folder.Dir->Get();
    std::vector<std::string> added, removed;
    for (const auto& [tempName, finalName] : folder.Files) {
      TDosError error = sync.Error;
      if (!error && sync.Fuse) error = SyncByName(dir, tempName);
      if (!error) error = RenameNoReplace(dir, tempName.c_str(), dir, finalName.c_str());
      if (error) {
        unlinkat(dir, tempName.c_str(), 0);
        HeldErrors.try_emplace(folder.Drive, error);
      } else {
        added.push_back(finalName);
      }
      removed.push_back(tempName);
    }
    View.Cache().Changed(dir, added, removed);
    if (sync.Fuse) NoteFolderChanged(folder.Drive, dir);
  }
}

bool THostFileServices::OnFuseDevice(int dirFd, dev_t device) {
  const uint64_t mounts = View.DriveTable().MountChanges();
  if (mounts != FuseDevicesMounts) {
    FuseDevices.clear();
    FuseDevicesMounts = mounts;
  }
  auto known = FuseDevices.find(device);
  if (known != FuseDevices.end()) return known->second;
  struct statfs info {};
  if (fstatfs(dirFd, &info) != 0) return false;
  const bool fuse = info.f_type == FuseSuperMagic;
  FuseDevices.emplace(device, fuse);
  return fuse;
}

void THostFileServices::NoteFolderChanged(char drive, int dirFd) {
  if (!OnFuse(dirFd)) return;
  struct stat status {};
  if (fstat(dirFd, &status) != 0) return;
  TChangedFolder& folder = ChangedFolders[{status.st_dev, status.st_ino}];
  if (folder.Dir.Valid()) return;
  folder.Drive = drive;
  folder.Dir = TFd(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
}

TDosError THostFileServices::SyncChangedFolders(char drive) {
  TDosError error = DosError::None;
  for (auto folder = ChangedFolders.begin(); folder != ChangedFolders.end();) {
    if (drive != 0 && folder->second.Drive != drive) {
      ++folder;
      continue;
    }
    // EINVAL: a file system that has nothing to sync for a folder.
    if (folder->second.Dir.Valid() && fsync(folder->second.Dir.Get()) != 0 && errno != EINVAL &&
        !error) {
      error = WriteError(errno);
    }
    folder = ChangedFolders.erase(folder);
  }
  return error;
}
