// A kernel in front of another that fails chosen calls, for tests of failures the host
// cannot produce on demand. Settings files and program starts, built on the kernel's calls,
// fail through the calls they make.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "kernel/fileservices.h"

// The calls a fault can be set on, one per call of the kernel that can fail.
enum class TFileOp {
  FindFirst,
  FindNext,
  FileSearch,
  Open,
  Create,
  Close,
  Abandon,
  Read,
  Write,
  Seek,
  Size,
  CopyData,
  ReadWhole,
  GetFTime,
  SetFTime,
  CopyFTime,
  GetFAttr,
  SetFAttr,
  Erase,
  Rename,
  GetDir,
  ChDir,
  MkDir,
  RmDir,
  DiskFree,
  AllocationUnit,
  Flush,
  HostPath,
  Start,
  ModuleUsage,
  Instance,
};
constexpr int FileOpCount = static_cast<int>(TFileOp::Instance) + 1;

// "create", "write", "start" and so on.
const char* FileOpName(TFileOp op);
// The operation of a name as FileOpName gives it; false for an unknown name.
bool FileOpFromName(std::string_view name, TFileOp& op);

// Which calls a fault applies to, by the full DOS path they concern (compared without
// regard to case; relative paths are completed from the current directory). Handle
// operations concern the path the file was opened or created under; a rename concerns both
// its paths.
struct TFaultTarget {
  enum class TKind { Any, Path, Under, Drive };
  TKind Kind = TKind::Any;
  std::string Text;  // full path, folded to upper case
  char Letter = 0;

  static TFaultTarget Any() { return {}; }
  static TFaultTarget Path(std::string_view path);
  // The directory itself and everything below it.
  static TFaultTarget Under(std::string_view directory);
  static TFaultTarget Drive(char letter);

  bool Matches(const std::string& fullPath) const;
};

class TFaultyFileServices : public TFiles, public TDirectories, public TDrives, public TPrograms {
 public:
  // Forwards to inner, whose interfaces must outlive this object.
  explicit TFaultyFileServices(TKernel inner);

  // From now on calls of op that match target fail with error: only the nth matching
  // call (counting from 1) when nth > 0, else every one. A failed write or copy into a
  // created file keeps FileClose from putting it in place, as a real failure does.
  // Operations that return no DOS error fail their own way: FileSearch gives "",
  // DiskFree -1, AllocationUnit 0, StartProgram and GetModuleUsage the error and 0.
  void Fail(TFileOp op, TDosError error, TFaultTarget target = TFaultTarget::Any(), int nth = 0);
  // The same by operation name ("create", "start"); false for an unknown name.
  bool Fail(std::string_view opName, TDosError error, TFaultTarget target = TFaultTarget::Any(),
            int nth = 0);
  // Runs action just before the nth read (counting from 1) of a file that matches target,
  // a block read or a copy of its data: the moment for another program to change the file
  // while it is being copied.
  void BeforeRead(TFaultTarget target, int nth, std::function<void()> action);
  // Removes the faults, read actions, free-byte figures, allocation units, write protection
  // and disk limits.
  void ClearFaults();

  // DiskFree reports this many bytes for the drive. Its allocation unit is then 1 byte,
  // unless SetAllocationUnit gives another: a drive of made-up free space does not count
  // in the host's blocks, so that the figures a test chooses are the figures checked.
  void SetFreeBytes(char drive, int64_t bytes);
  // AllocationUnit reports this many bytes for the drive.
  void SetAllocationUnit(char drive, int64_t bytes);
  // Every write, create, open for writing, erase, rename, attribute change, mkdir and rmdir
  // on the drive fails with WriteProtected.
  void WriteProtect(char drive, bool on = true);
  // After this many more bytes written to files on the drive, writes come back short
  // with DiskFull.
  void FillDiskAfter(char drive, int64_t bytes);

  // Calls made of an operation, failed ones included.
  int Calls(TFileOp op) const { return CallCounts[static_cast<int>(op)]; }
  // Calls that an injected fault failed.
  int FaultsInjected() const { return Injected; }
  // Files opened or created through this object and not yet closed or abandoned.
  int OpenHandles() const { return static_cast<int>(Files.size()); }
  void ResetCounts();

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
  struct TRule {
    TFileOp Op;
    TDosError Error;
    TFaultTarget Target;
    int Nth;
    int Seen = 0;
  };
  struct TReadAction {
    TFaultTarget Target;
    int Nth;
    std::function<void()> Action;
    int Seen = 0;
  };
  struct TOpenFile {
    std::string Path;
    bool Created = false;
    TDosError Poison = DosError::None;
  };

  // Counts the call and gives the injected error for it, or None.
  TDosError Check(TFileOp op, const std::string& fullPath);
  TDosError Check(TFileOp op, const std::string& first, const std::string& second);
  bool IsProtected(const std::string& fullPath) const;
  std::string FullPath(const char* path);
  std::string PathOf(THandle handle) const;
  // Whether writes to the file must go through this object (fill, protection, faults).
  bool WritesIntercepted(const std::string& fullPath) const;
  void Poison(THandle handle, TDosError error);
  void RunReadActions(THandle handle);
  // The letter of a drive number, 0 the current drive; 0 for none.
  char LetterOf(uint8_t drive);

  TKernel Inner;
  std::vector<TRule> Rules;
  std::vector<TReadAction> ReadActions;
  std::map<char, int64_t> FreeBytes;
  std::map<char, int64_t> Units;
  std::map<char, int64_t> FillLimit;
  std::map<char, bool> Protected;
  std::map<THandle, TOpenFile> Files;
  int CallCounts[FileOpCount] = {};
  int Injected = 0;
};
