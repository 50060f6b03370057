// The host kernel, DOS drives on host directories, and what its families of calls share.
#pragma once

#include <sys/types.h>
#include <sys/vfs.h>

#include <cstddef>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kernel/fileservices.h"
#include "dosview.h"
#include "drives.h"
#include "kernel/hostfiles.h"
#include "kernel/programs.h"

constexpr size_t MaxOpenFiles = 250;
// Where settings files named without a path are.
constexpr const char* WindowsDirectory = "C:\\WINDOWS";
constexpr const char* TempPrefix = ".~koplmate-";

bool IsRegular(const TDosTarget& target);

bool IsDirectory(const TDosTarget& target);

TDosError WriteAll(int fd, const char* data, size_t count, size_t& done);

// The no-replace flag where the file system has it; else a hard link, which cannot
// replace either, and the removal of the old name; else (FAT has neither) a check
// just before a plain rename.
TDosError RenameNoReplace(int fromDir, const char* from, int toDir, const char* to);

// The kind of file system of a FUSE daemon: a flush of the whole file system (syncfs)
// never reaches the daemon, so its files and folders are synced one by one.
constexpr decltype(statfs::f_type) FuseSuperMagic = 0x65735546;

// The process's id, which names its temporaries, asked of the host once; a child made by
// fork asks again.
pid_t TemporaryOwnerPid();

// Some FUSE drivers (fusefat) give a renamed file the time of its rename: the time it is
// to have is put back, as a rename keeps it everywhere else.
void KeepTimeThroughRename(int dir, const std::string& name, const timespec& modified);

// The whole text of a settings file, read through the kernel in force; none when it cannot
// be opened or read.
std::optional<std::string> ReadSettingsFile(const char* file);

// What the host kernel gives beyond the interfaces' own description:
// - Paths: an empty or too long path, an empty step, a name over 12 characters or with a
//   forbidden character gives PathNotFound; an unmapped drive InvalidDrive; a name shared
//   by entries that differ only in case, a symbolic link or a special file AccessDenied.
// - Names are Windows-1252 text. A host name is seen through DosNameOf (UTF-8 in
//   Windows-1252 where it can be, else byte for byte); an entry the layer makes, renames
//   to, or gives a host path for while it is missing gets the UTF-8 form of its name.
// - Searches never give "." or "..", in subdirectories either; the entries come in the
//   host directory's order.
// - A created file is open for writing only.
// - StartProgram takes a host program by the host's PATH or its host path.
class THostFileServices : public THostKernel {
 public:
  explicit THostFileServices(const THostSetup& setup);
  // Created files still open are abandoned; the old files stay as they were. Held new
  // files are put in place.
  ~THostFileServices() override;

  // The directory listings kept, for tests and measurements.
  const TDirCache& ListingCache() { return View.Cache(); }

  TDosError FindFirst(const char* pattern, uint16_t attr, TSearchRec& rec) override;
  TDosError FindNext(TSearchRec& rec) override;
  std::string FileSearch(const char* name, const char* dirList) override;

  TDosError FileOpen(const char* path, OpenMode mode, THandle& handle) override;
  using TFiles::FileCreate;
  TDosError FileCreate(const char* path, THandle& handle, TDurability durability) override;
  TDosError FileClose(THandle handle) override;
  void FileAbandon(THandle handle) override;
  TDosError BlockRead(THandle handle, void* buffer, uint32_t count, uint32_t& done) override;
  TDosError BlockWrite(THandle handle, const void* buffer, uint32_t count, uint32_t& done) override;
  TDosError FileSeek(THandle handle, int64_t offset, SeekFrom from, int64_t& position) override;
  TDosError FileSize(THandle handle, int64_t& size) override;
  TDosError CopyFileData(THandle source, THandle dest, int64_t& copied) override;
  TDosError FileReadWhole(THandle handle) override;

  TDosError GetFTime(THandle handle, uint32_t& stamp) override;
  TDosError SetFTime(THandle handle, uint32_t stamp) override;
  TDosError CopyFTime(THandle source, THandle dest) override;

  TDosError GetFAttr(const char* path, uint16_t& attr) override;
  TDosError SetFAttr(const char* path, uint16_t attr) override;
  TDosError Erase(const char* path) override;
  TDosError Rename(const char* from, const char* to) override;

  TDosError GetDir(uint8_t drive, std::string& dir) override;
  TDosError ChDir(const char* path) override;
  TDosError MkDir(const char* path) override;
  TDosError RmDir(const char* path) override;

  int64_t DiskFree(uint8_t drive) override;
  int64_t AllocationUnit(uint8_t drive) override;
  TDriveSpace DriveSpace(uint8_t drive) override;
  TDosError FlushDrive(uint8_t drive) override;
  void HoldNewFiles(bool hold) override;
  std::string MappedDrives() override;
  void Idle() override;
  TDosError HostPath(const char* path, std::string& hostPath) override;

  TDosDate GetDate() override;
  TDosTime GetTime() override;
  uint16_t SetErrorMode(uint16_t mode) override;

  uint16_t GetWindowsDirectory(char* buffer, uint16_t size) override;

  uint16_t StartProgram(const std::vector<std::string>& argv) override;
  int16_t GetModuleUsage(uint16_t instance) override;
  bool AnotherInstanceRunning(const char* programName) override;

 private:
  struct TOpenFile {
    TFd File;
    OpenMode Mode = OpenMode::ReadOnly;
    bool Created = false;
    TDurability Durability = TDurability::WithTheDrive;
    // A created file's destination directory, shared with the held files of that folder.
    std::shared_ptr<TFd> Dir;
    char Drive = 0;         // and its drive
    dev_t DirDevice = 0;    // and the directory's identity
    ino_t DirInode = 0;
    std::string TempName;   // where a created file is written
    std::string FinalName;  // where it goes at FileClose
    bool ForNewName = false;  // nothing had the final name when the file was created
    TDosError Poison = DosError::None;
    bool StampSet = false;
    timespec Stamp{};
    // Where the next read or write starts. The host's own position of the descriptor is
    // moved there at the next read or write when SeekPending says it is elsewhere (after
    // a seek, or a copy that reads at an offset of its own).
    off_t Position = 0;
    bool SeekPending = false;
    // A created file that has been written only at its end, so that Position is its end.
    bool AtEnd = false;
    // A file opened for reading as it was at the open, for FileReadWhole.
    off_t OpenedSize = 0;
    timespec OpenedModified{};
    timespec OpenedChanged{};
  };

  TOpenFile* Find(THandle handle);
  // Moves the host's position of the file's descriptor to its Position where it is not
  // there; false when the host cannot.
  static bool Settle(TOpenFile& file);
  TDosError AddFile(TOpenFile file, THandle& handle);
  void ChooseInitialDirectory(const std::string& hostDir);
  char DriveLetter(uint8_t drive) const;

  // Whether the host finds an entry under the name of a target this view holds for new:
  // a drive that folds more letters than A to Z (exFAT and FAT fold accented ones too)
  // takes "ÉTÉ.TXT" for the "été.txt" it holds. The listing is read again first, so that
  // an entry made by another program since it was read counts as the target itself.
  bool NameTakenOnDrive(const char* path, TDosTarget& target);
  // A hidden temporary file beside target, with the permission bits it is to have.
  TDosError CreateTemporary(TDosTarget& target, TFd& file, std::string& tempName);
  // Renames the temporary file over the final name, its data flushed to the disk first;
  // on failure the temporary file is removed and the final name left as it was. Settings
  // files take their folder's flush too (Flushed). A closed file (WithTheDrive) that
  // replaces nothing is held instead while new files are held: its data and name reach
  // the disk with the flush of its drive (FlushDrive), which the programs make when they
  // have written what they meant to.
  TDosError PutInPlace(TOpenFile& file, TDurability durability);
  // Looks for leftovers in the listing given, else in the folder's listing from the cache.
  void RemoveLeftoverTemporaries(int dirFd, const TDirListing* listing = nullptr);

  // New files held back from their names, by the directory that holds them, each by its
  // temporary and its final host name, in the order they were closed.
  struct THeldFiles {
    char Drive = 0;
    std::shared_ptr<TFd> Dir;
    dev_t Device = 0;
    ino_t Inode = 0;
    std::vector<std::pair<std::string, std::string>> Files;
    std::unordered_set<std::string> Names;  // their DOS names, folded
    std::unordered_set<std::string> Letters;  // the same with every letter folded
  };
  // The held files of the directory of that identity; nullptr when it holds none.
  const THeldFiles* HeldIn(dev_t device, ino_t inode) const;
  THeldFiles* HeldIn(dev_t device, ino_t inode) {
    return const_cast<THeldFiles*>(std::as_const(*this).HeldIn(device, inode));
  }
  // The folder a file is created in, as the created file keeps it: the held files' own
  // when the folder holds some, else the target's (a copy of a lent one); nullptr when
  // no descriptor can be had.
  std::shared_ptr<TFd> CreatedFileDir(TDosTarget& target);
  // Whether the folded DOS name is that of a held file of the directory.
  bool HoldsName(dev_t device, ino_t inode, const std::string& folded) const;
  bool NamesHeldFile(const TDosTarget& target) const;
  // Whether a held file of the target's folder may have the target's name to a drive that
  // folds accented letters too; such files are put in place before the name is made, so
  // that the drive's own answer for it counts.
  bool MayNameHeldFile(const TDosTarget& target) const;
  // A look-up by lookUp, made again after the held files of the drive are put in place when
  // it names one of them.
  template <typename TLookUp>
  TDosError LookUpSeeingHeld(TDosTarget& target, TLookUp lookUp);
  void Hold(TOpenFile& file);
  // Puts the held files of the drive (of every drive for 0) under their names: first their
  // data is made durable, then each is renamed, never over an entry that took its name
  // meanwhile. A file that cannot be put in place is removed, and the first such error is
  // kept for the drive's next flush.
  void PutHeldInPlace(char drive);
  bool HoldingNewFiles = false;
  std::vector<THeldFiles> Held;
  std::map<char, TDosError> HeldErrors;

  // On a FUSE drive, whose daemon a flush of the file system does not reach, the folders
  // whose entries this process made, renamed or removed since the drive's last flush:
  // that flush syncs each of them.
  void NoteFolderChanged(char drive, int dirFd, dev_t device, ino_t inode);
  // Whether the folder open at dirFd, on the device given, is on FUSE. Asked of the host
  // once for each device, until the mount table changes or the user may swap a drive (a
  // flush, an idle moment).
  bool OnFuseDevice(int dirFd, dev_t device);
  std::map<dev_t, bool> FuseDevices;
  uint64_t FuseDevicesMounts = 0;
  // Syncs and lets go of the noted folders of the drive (of every drive for 0).
  TDosError SyncChangedFolders(char drive);
  struct TChangedFolder {
    char Drive = 0;
    TFd Dir;
  };
  std::map<std::pair<dev_t, ino_t>, TChangedFolder> ChangedFolders;
  // The folders (device and inode) this process has looked for leftovers in, each with
  // the read of its listing it looked in.
  std::map<std::pair<dev_t, ino_t>, uint64_t> SweptDirectories;

  THostSetup Setup;
  TDriveTable Drives;
  TDosView View;
  std::map<THandle, TOpenFile> Files;
  TChildTable Children;
  uint16_t ErrorMode = 0;
};

template <typename TLookUp>
TDosError THostFileServices::LookUpSeeingHeld(TDosTarget& target, TLookUp lookUp) {
  TDosError error = lookUp();
  if (error || !NamesHeldFile(target)) return error;
  PutHeldInPlace(target.Drive);
  return lookUp();
}
