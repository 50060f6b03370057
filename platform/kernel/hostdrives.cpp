// Drives as wholes: their free space and allocation unit, their flush, the mapped letters,
// the idle moment that lets go of them, and the error mode.
#include "hostkernel.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

int64_t THostFileServices::DiskFree(uint8_t drive) { return DriveSpace(drive).Free; }

int64_t THostFileServices::AllocationUnit(uint8_t drive) { return DriveSpace(drive).Unit; }

// The free bytes and the unit the file system counts its blocks in, the one free space is
// given in: the cluster on FAT and exFAT, the block on ext4.
TDriveSpace THostFileServices::DriveSpace(uint8_t drive) {
  TFd root = Drives.OpenRoot(DriveLetter(drive));
  if (!root.Valid()) return {};
  struct statvfs info {};
  if (fstatvfs(root.Get(), &info) != 0) return {};
  TDriveSpace space;
  unsigned __int128 bytes = static_cast<unsigned __int128>(info.f_bavail) * info.f_frsize;
  space.Free = bytes > INT64_MAX ? INT64_MAX : static_cast<int64_t>(bytes);
  const unsigned long unit = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  space.Unit = unit > INT64_MAX ? INT64_MAX : static_cast<int64_t>(unit);
  return space;
}

// The held files first take their names, once their data is on the disk; then the names
// and whatever else was written go to the disk.
TDosError THostFileServices::FlushDrive(uint8_t drive) {
  View.ReleaseHeldFolders();
  FuseDevices.clear();
  const char letter = DriveLetter(drive);
  if (letter == 0) return DosError::InvalidDrive;
  PutHeldInPlace(letter);
  TDosError error = DosError::None;
  if (auto failed = HeldErrors.find(letter); failed != HeldErrors.end()) {
    error = failed->second;
    HeldErrors.erase(failed);
  }
  TFd root = Drives.OpenRoot(letter);
  if (!root.Valid()) return error ? error : DosError::InvalidDrive;
  if (syncfs(root.Get()) != 0 && !error) error = WriteError(errno);
  TDosError folders = SyncChangedFolders(letter);
  return error ? error : folders;
}

std::string THostFileServices::MappedDrives() { return Drives.MappedDrives(); }

// Nothing held keeps a drive busy while the user may unplug it: held files take their
// names, and the folders noted for a flush are synced and let go.
void THostFileServices::Idle() {
  View.ReleaseHeldFolders();
  FuseDevices.clear();
  PutHeldInPlace(0);
  SyncChangedFolders(0);
}

uint16_t THostFileServices::SetErrorMode(uint16_t mode) {
  uint16_t previous = ErrorMode;
  ErrorMode = mode;
  return previous;
}

// Leftovers of a process that died while writing are dot names, so never listed; they
// go at the next write in their folder.
