// The kernel's four interfaces (files, directories, drives, programs), the kernel in force,
// and the platform calls the programs make, the settings files and program starts among them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

// DOS error codes as the kernel's calls return them; 0 is success.
using TDosError = uint16_t;
namespace DosError {
constexpr TDosError None = 0;
constexpr TDosError InvalidFunction = 1;
constexpr TDosError FileNotFound = 2;
constexpr TDosError PathNotFound = 3;
constexpr TDosError TooManyOpenFiles = 4;
constexpr TDosError AccessDenied = 5;
constexpr TDosError InvalidHandle = 6;
constexpr TDosError InvalidDrive = 15;
constexpr TDosError CurrentDirectory = 16;
constexpr TDosError NotSameDevice = 17;
constexpr TDosError NoMoreFiles = 18;
constexpr TDosError WriteProtected = 19;
constexpr TDosError WriteFault = 29;
constexpr TDosError ReadFault = 30;
constexpr TDosError SharingViolation = 32;
constexpr TDosError DiskFull = 39;
constexpr TDosError FileExists = 80;
constexpr TDosError CannotMake = 82;
}  // namespace DosError

// File attribute bits.
constexpr uint16_t faReadOnly = 0x01;
constexpr uint16_t faHidden = 0x02;
constexpr uint16_t faSysFile = 0x04;
constexpr uint16_t faVolumeID = 0x08;
constexpr uint16_t faDirectory = 0x10;
constexpr uint16_t faArchive = 0x20;
constexpr uint16_t faAnyFile = 0x3F;

constexpr int MaxPathLength = 79;   // a DOS path fits an 80-byte buffer
constexpr int MaxNameLength = 12;   // 8.3 name

// One entry of a directory search. The listing behind it is taken once, at FindFirst.
struct TSearchState;
struct TSearchRec {
  uint8_t Attr = 0;
  uint32_t Time = 0;  // packed DOS date (high word) and time (low word)
  int64_t Size = 0;
  char Name[MaxNameLength + 1] = {};
  std::shared_ptr<TSearchState> State;
};

using THandle = int32_t;  // negative: no file
constexpr THandle InvalidHandle = -1;

enum class OpenMode { ReadOnly, WriteOnly, ReadWrite };
enum class SeekFrom { Start, Current, End };

struct TDosDate {
  uint16_t Year = 0, Month = 0, Day = 0, DayOfWeek = 0;  // DayOfWeek 0 is Sunday
};
struct TDosTime {
  uint16_t Hour = 0, Minute = 0, Second = 0, Hundredths = 0;
};

// Show-window codes that WinExec accepts.
constexpr uint16_t SW_HIDE = 0;
constexpr uint16_t SW_SHOWNORMAL = 1;
constexpr uint16_t SW_SHOWMINIMIZED = 2;
constexpr uint16_t SW_SHOWMAXIMIZED = 3;

constexpr uint16_t SEM_FAILCRITICALERRORS = 1;

// Free bytes the user may write on a drive and its allocation unit, from one look at its
// file system.
struct TDriveSpace {
  int64_t Free = -1;
  int64_t Unit = 0;
};

// When a created file reaches the disk under its name.
enum class TDurability {
  // At FileClose, or with the next flush of its drive while new files are held.
  WithTheDrive,
  // At FileClose, its folder's entry flushed too, whether or not new files are held:
  // for settings files, which are written one key at a time outside any run.
  Flushed,
};

// No call of the interfaces below throws; each returns what the DOS or Windows service it
// stands in for returns. Paths are DOS paths: "X:\dir\name", or relative to the current
// drive and directory.

// Open files: reading, writing, stamps. A handle is good until FileClose or FileAbandon.
class TFiles {
 public:
  virtual ~TFiles() = default;

  // Opening an existing file. A read-only file cannot be opened for writing.
  virtual TDosError FileOpen(const char* path, OpenMode mode, THandle& handle) = 0;
  // Creating a file, or replacing an existing one. Nothing is visible under the name
  // until FileClose after a complete write; FileAbandon or a failed write leaves the
  // file that was there before as it was.
  virtual TDosError FileCreate(const char* path, THandle& handle, TDurability durability) = 0;
  TDosError FileCreate(const char* path, THandle& handle) {
    return FileCreate(path, handle, TDurability::WithTheDrive);
  }
  // Closes the file; a created file is put in place here. An error means the created
  // file was not put in place and the old one (if any) is unchanged.
  virtual TDosError FileClose(THandle handle) = 0;
  // Closes a created file without putting it in place.
  virtual void FileAbandon(THandle handle) = 0;

  virtual TDosError BlockRead(THandle handle, void* buffer, uint32_t count, uint32_t& done) = 0;
  virtual TDosError BlockWrite(THandle handle, const void* buffer, uint32_t count,
                               uint32_t& done) = 0;
  virtual TDosError FileSeek(THandle handle, int64_t offset, SeekFrom from, int64_t& position) = 0;
  virtual TDosError FileSize(THandle handle, int64_t& size) = 0;
  // Copies what remains of source (from its position) to the end of dest, at the host's
  // own copy speed; copied receives the byte count.
  virtual TDosError CopyFileData(THandle source, THandle dest, int64_t& copied) = 0;
  // For a file opened for reading, after its data was copied: None when it was read to
  // its end and its size, modification time and change time are still those it had when
  // it was opened. SharingViolation when another program changed it in the meantime (a
  // rewrite in place, even one that puts the old time back) or the reads stopped short of
  // its size: the copy made from it is then not to take the place of anything.
  virtual TDosError FileReadWhole(THandle handle) = 0;

  virtual TDosError GetFTime(THandle handle, uint32_t& stamp) = 0;
  // The stamp is applied when the file is closed, after the last write.
  virtual TDosError SetFTime(THandle handle, uint32_t stamp) = 0;
  // Gives dest the exact host last-write time of source, so the two compare equal.
  virtual TDosError CopyFTime(THandle source, THandle dest) = 0;
};

// Entries by name: searches, attributes, erasing and renaming, the directories.
class TDirectories {
 public:
  virtual ~TDirectories() = default;

  // Directory search. attr 0 lists ordinary files (read-only and archive included);
  // faDirectory adds directories. Hidden and system entries are listed only when asked
  // for and never for symbolic links or special files. Errors: PathNotFound for a
  // missing directory, NoMoreFiles at the end, FileNotFound when nothing matches.
  virtual TDosError FindFirst(const char* pattern, uint16_t attr, TSearchRec& rec) = 0;
  virtual TDosError FindNext(TSearchRec& rec) = 0;
  // The full DOS path of the first match of name in the current directory, then in the
  // directories of dirList (separated by ';'); empty when there is none.
  virtual std::string FileSearch(const char* name, const char* dirList) = 0;

  virtual TDosError GetFAttr(const char* path, uint16_t& attr) = 0;
  virtual TDosError SetFAttr(const char* path, uint16_t attr) = 0;
  virtual TDosError Erase(const char* path) = 0;
  // Never replaces an existing file; works on read-only files.
  virtual TDosError Rename(const char* from, const char* to) = 0;

  // drive 0 is the current drive, 1 is A. The result is "X:\path".
  virtual TDosError GetDir(uint8_t drive, std::string& dir) = 0;
  // Also makes the path's drive the current drive.
  virtual TDosError ChDir(const char* path) = 0;
  virtual TDosError MkDir(const char* path) = 0;
  virtual TDosError RmDir(const char* path) = 0;

  // The host path of a DOS path, for handing to host libraries and programs.
  virtual TDosError HostPath(const char* path, std::string& hostPath) = 0;
  // The directory of the settings files named without a path, copied with its ending
  // zero; its length, or 0 when it is not there or does not fit.
  virtual uint16_t GetWindowsDirectory(char* buffer, uint16_t size) = 0;
};

// Drives as wholes: their space, their flush, which are mapped; the clock and error mode.
class TDrives {
 public:
  virtual ~TDrives() = default;

  // Free bytes the user may write on the drive (1 is A); -1 for a drive that is not mapped.
  virtual int64_t DiskFree(uint8_t drive) = 0;
  // The drive's allocation unit in bytes (0 is the current drive, 1 is A), the bytes per
  // cluster a DOS free-space query gives: every file on the drive takes a whole number of
  // units, so a file of one byte takes a whole unit of its free space. 0 for a drive that
  // is not mapped or cannot be asked.
  virtual int64_t AllocationUnit(uint8_t drive) = 0;
  // Both of the above from one look at the drive's file system, each as its own call would
  // give it.
  virtual TDriveSpace DriveSpace(uint8_t drive) = 0;
  // Flushes the drive's file system to the disk.
  virtual TDosError FlushDrive(uint8_t drive) = 0;
  // While new files are held, a created file that replaces nothing is written, stamped and
  // closed by FileClose as always, but takes its name only at the next FlushDrive of its
  // drive, once its data is on the disk: the new files of a run then reach the disk with
  // one flush instead of one each, and after a power cut no name shows an empty or cut
  // file. Meanwhile every call of the kernel finds it under its name (it is put in place
  // first): opening, making, erasing or renaming it, its attributes, a directory of its
  // name, a search of its directory or the removal of that directory. A held file that
  // cannot take its name (another took it meanwhile) is removed, and FlushDrive reports
  // the error. Ending the hold puts every file still held in place the same way; an error
  // of that comes with the drive's next flush. Outside a hold a new file is on the disk
  // before it is under its name. A kernel that has nothing to hold ignores the call.
  virtual void HoldNewFiles(bool hold) { static_cast<void>(hold); }
  // Letters of the mapped drives, in alphabetical order, upper case.
  virtual std::string MappedDrives() = 0;
  // The program waits for its user: whatever the kernel keeps open only for its own
  // speed is let go, so that nothing of its holds a drive the user may unplug.
  virtual void Idle() {}

  virtual TDosDate GetDate() = 0;
  virtual TDosTime GetTime() = 0;
  virtual uint16_t SetErrorMode(uint16_t mode) = 0;
};

// Other programs: starting one, whether it still runs, other copies of this one.
class TPrograms {
 public:
  virtual ~TPrograms() = default;

  // Starts the host program argv[0] (a host path, or a name found on the host's PATH) with
  // the arguments after it; below 32 is an error (0 out of memory, 2 not found, 11 not a
  // program), otherwise the instance.
  virtual uint16_t StartProgram(const std::vector<std::string>& argv) = 0;
  // 0 once the program of that instance has ended.
  virtual int16_t GetModuleUsage(uint16_t instance) = 0;
  // Whether another copy of the named program runs for this user. The first call
  // registers this process as a running copy for the rest of its life.
  virtual bool AnotherInstanceRunning(const char* programName) = 0;
};

// The four interfaces a process reaches the host through, as one value.
class TKernel {
 public:
  TKernel(TFiles& files, TDirectories& directories, TDrives& drives, TPrograms& programs)
      : FilesPart(&files), DirectoriesPart(&directories), DrivesPart(&drives),
        ProgramsPart(&programs) {}
  // One object that is all four.
  template <typename TAll, typename = std::enable_if_t<
                               std::is_base_of_v<TFiles, TAll> &&
                               std::is_base_of_v<TDirectories, TAll> &&
                               std::is_base_of_v<TDrives, TAll> &&
                               std::is_base_of_v<TPrograms, TAll>>>
  TKernel(TAll& all)
      : TKernel(static_cast<TFiles&>(all), static_cast<TDirectories&>(all),
                static_cast<TDrives&>(all), static_cast<TPrograms&>(all)) {}

  TFiles& Files() const { return *FilesPart; }
  TDirectories& Directories() const { return *DirectoriesPart; }
  TDrives& Drives() const { return *DrivesPart; }
  TPrograms& Programs() const { return *ProgramsPart; }

  friend bool operator==(const TKernel&, const TKernel&) = default;

 private:
  TFiles* FilesPart;
  TDirectories* DirectoriesPart;
  TDrives* DrivesPart;
  TPrograms* ProgramsPart;
};

// The kernel in force for this process. Starts as the host kernel, made on first use.
TKernel Kernel();
// Puts a kernel in force (none: the host kernel again); returns the one that was, none
// when the host kernel was, so that putting the result back restores it without making it.
std::optional<TKernel> SetKernel(std::optional<TKernel> kernel);
// Idle for the kernel in force, when one is made; makes none.
void KernelIdle();

// The calls under their platform names, for the programs' code, on the kernel in force.
inline TDosError FindFirst(const char* pattern, uint16_t attr, TSearchRec& rec) {
  return Kernel().Directories().FindFirst(pattern, attr, rec);
}
inline TDosError FindNext(TSearchRec& rec) { return Kernel().Directories().FindNext(rec); }
inline std::string FileSearch(const char* name, const char* dirList) {
  return Kernel().Directories().FileSearch(name, dirList);
}
inline TDosError GetFAttr(const char* path, uint16_t& attr) {
  return Kernel().Directories().GetFAttr(path, attr);
}
inline TDosError SetFAttr(const char* path, uint16_t attr) {
  return Kernel().Directories().SetFAttr(path, attr);
}
inline TDosError Erase(const char* path) { return Kernel().Directories().Erase(path); }
inline TDosError Rename(const char* from, const char* to) {
  return Kernel().Directories().Rename(from, to);
}
inline TDosError GetDir(uint8_t drive, std::string& dir) {
  return Kernel().Directories().GetDir(drive, dir);
}
inline TDosError ChDir(const char* path) { return Kernel().Directories().ChDir(path); }
inline TDosError MkDir(const char* path) { return Kernel().Directories().MkDir(path); }
inline uint16_t GetWindowsDirectory(char* buffer, uint16_t size) {
  return Kernel().Directories().GetWindowsDirectory(buffer, size);
}
inline int64_t DiskFree(uint8_t drive) { return Kernel().Drives().DiskFree(drive); }
inline int64_t AllocationUnit(uint8_t drive) { return Kernel().Drives().AllocationUnit(drive); }
inline TDriveSpace DriveSpace(uint8_t drive) { return Kernel().Drives().DriveSpace(drive); }
// The room a file of size bytes takes on a drive of that allocation unit: the size rounded
// up to whole units, none for an empty file. A unit below 2 (unknown) counts bytes.
constexpr int64_t AllocatedSize(int64_t size, int64_t unit) {
  if (size <= 0 || unit < 2) return size;
  const int64_t units = size / unit + (size % unit != 0 ? 1 : 0);
  return units > INT64_MAX / unit ? INT64_MAX : units * unit;
}
inline uint16_t SetErrorMode(uint16_t mode) { return Kernel().Drives().SetErrorMode(mode); }
inline int16_t GetModuleUsage(uint16_t instance) {
  return Kernel().Programs().GetModuleUsage(instance);
}

// Settings files, read and written through the files and directories of the kernel in
// force. A name without a path is in the Windows directory. A settings file that cannot
// be opened for reading (missing, a directory, a symbolic link or a special file) reads
// as empty. A write reads the file, changes the lines concerned and writes the whole file
// anew, flushed (TDurability::Flushed), so that it is either the old file or the new one;
// it refuses a read-only file, one it cannot read, and line breaks in section names, keys
// and values or '=' in keys, since they would make or change other lines.
//
// With key null: the section's key names, each ended by a zero, the list ended by a
// second zero; the count excludes the final zero.
int16_t GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                                char* buffer, uint16_t size, const char* file);
int16_t GetPrivateProfileInt(const char* section, const char* key, int16_t defaultValue,
                             const char* file);
// Non-zero on success. A null value removes the key, a null key the section.
int WritePrivateProfileString(const char* section, const char* key, const char* value,
                              const char* file);
// The same of WIN.INI.
int16_t GetProfileString(const char* section, const char* key, const char* defaultValue,
                         char* buffer, uint16_t size);
int16_t GetProfileInt(const char* section, const char* key, int16_t defaultValue);

// Starts a program: the first word of the command line names it, the others are its
// arguments, each DOS path among them handed over as its host path. The program is the
// host command of the WIN.INI [HostPrograms] entry of its file name, else the host file of
// a DOS path that names a program, else a known host program for NOTEPAD.EXE and
// WRITE.EXE, started by the programs of the kernel in force. Below 32 is an error (0 out
// of memory, 2 not found, 11 and 14 not a program), otherwise the instance. The show
// state is not used: the host's window manager places the window.
uint16_t WinExec(const char* commandLine, uint16_t show);
