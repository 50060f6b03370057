// New files held back from their final names until the folder is put in place at once.
#include "hostkernel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <thread>

#include "kernel/dosname.h"

namespace {

// A flush of many held files names the files of different folders side by side: a rename
// waits for its own folder only, and the file system's journal takes several at once.
constexpr size_t FilesNamedSideBySide = 64;
constexpr size_t MostNamingThreads = 4;

// Calls work(i) for every i below count, on up to threads threads (this one among them).
template <typename TWork>
void SideBySide(size_t count, size_t threads, TWork work) {
  std::atomic<size_t> next{0};
  auto take = [&] {
    for (size_t i = next++; i < count; i = next++) work(i);
  };
  std::vector<std::thread> others;
  for (size_t t = 1; t < std::min(threads, count); ++t) {
    try {
      others.emplace_back(take);
    } catch (const std::system_error&) {
      break;  // no thread to be had: this one does the rest
    }
  }
  take();
  for (std::thread& other : others) other.join();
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
  THeldFiles* folder = HeldIn(file.DirDevice, file.DirInode);
  if (folder == nullptr) {
    THeldFiles held;
    held.Drive = file.Drive;
    held.Dir = std::move(file.Dir);
    held.Device = file.DirDevice;
    held.Inode = file.DirInode;
    folder = &*Held.insert(Held.end(), std::move(held));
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
  // The data first, with one sync of each file system (a file on a FUSE drive, whose
  // daemon a sync of the file system does not reach, is synced at its close and never held).
  std::map<dev_t, TDosError> synced;
  for (const THeldFiles& folder : folders) {
    auto [device, fresh] = synced.try_emplace(folder.Device, DosError::None);
    if (fresh && syncfs(folder.Dir->Get()) != 0) device->second = WriteError(errno);
  }
  // Then the names, each file's outcome in its folder's list.
  std::vector<std::vector<TDosError>> outcomes(folders.size());
  size_t files = 0;
  for (const THeldFiles& folder : folders) files += folder.Files.size();
  const size_t threads = files >= FilesNamedSideBySide ? MostNamingThreads : 1;
  SideBySide(folders.size(), threads, [&folders, &synced, &outcomes](size_t i) {
    const THeldFiles& folder = folders[i];
    const TDosError syncError = synced.at(folder.Device);
    const int dir = folder.Dir->Get();
    for (const auto& [tempName, finalName] : folder.Files) {
      TDosError error = syncError;
      if (!error) error = RenameNoReplace(dir, tempName.c_str(), dir, finalName.c_str());
      if (error) unlinkat(dir, tempName.c_str(), 0);
      outcomes[i].push_back(error);
    }
  });
  for (size_t i = 0; i < folders.size(); ++i) {
    const THeldFiles& folder = folders[i];
    bool failed = false;
    for (TDosError error : outcomes[i]) {
      if (!error) continue;
      HeldErrors.try_emplace(folder.Drive, error);
      failed = true;
    }
    // A name that could not be taken may hold what another program put there, which the
    // folder's listing does not know of.
    if (failed) {
      View.Cache().Forget(folder.Dir->Get());
      continue;
    }
    std::vector<std::string> added, removed;
    for (const auto& [tempName, finalName] : folder.Files) {
      added.push_back(finalName);
      removed.push_back(tempName);
    }
    View.Cache().Changed(folder.Dir->Get(), added, removed);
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

void THostFileServices::NoteFolderChanged(char drive, int dirFd, dev_t device, ino_t inode) {
  if (!OnFuseDevice(dirFd, device)) return;
  TChangedFolder& folder = ChangedFolders[{device, inode}];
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
