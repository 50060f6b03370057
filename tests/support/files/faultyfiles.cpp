// A kernel in front of another that fails chosen calls, for tests of failures the host
// cannot produce on demand.
#include "tests/support/files/faultyfiles.h"

#include <algorithm>
#include <cstring>

#include "kernel/dosname.h"
#include "kernel/dospath.h"

namespace {

// Stands between a test and a real kernel, passing calls on unless a rule, a write-protected drive
// or a disk limit stops them. Calls that can fail first go through Check, which counts them and
// looks for a matching rule by operation and full path. Paths are completed and folded before
// matching, and a table of open handles remembers the path each was opened under, so handle calls
// match the same targets. That table also holds the first write error of a created file, which
// FileClose later turns into an abandoned file.
const char* const OpNames[FileOpCount] = {
    "find first",   "find next",       "file search", "open",         "create",
    "close",        "abandon",         "read",        "write",        "seek",
    "size",         "copy data",       "read whole",  "getftime",     "setftime",
    "copyftime",    "getattr",         "setattr",     "erase",        "rename",
    "get dir",      "chdir",           "mkdir",       "rmdir",        "disk free",
    "allocation unit", "flush",        "host path",   "start",        "module usage",
    "instance",
};

// Brings targets and call paths to one form so that they can be compared as plain strings.
// Trailing backslashes go, but three characters are kept so that a root such as "C:\" stays whole.
std::string FoldedPath(std::string_view path) {
  std::string text = FoldCase(path);
  while (text.size() > 3 && text.back() == '\\') text.pop_back();
  return text;
}

char UpperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Gives 0 for a path without a drive, such as the empty path of an unknown handle.
char DriveOf(const std::string& fullPath) {
  return fullPath.size() >= 2 && fullPath[1] == ':' ? fullPath[0] : 0;
}

// Splits a full directory into its names, starting at index 3 to skip the "C:\" part: "C:\A\B"
// gives A and B, and a root gives an empty list. Doubled backslashes add no empty names.
std::vector<std::string> ComponentsOf(const std::string& dosDir) {
  std::vector<std::string> parts;
  size_t start = 3;
  while (start < dosDir.size()) {
    size_t slash = dosDir.find('\\', start);
    if (slash == std::string::npos) slash = dosDir.size();
    if (slash > start) parts.push_back(dosDir.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

}  // namespace

// The enumerator is the index into OpNames, so the table must keep the order of TFileOp.
const char* FileOpName(TFileOp op) { return OpNames[static_cast<int>(op)]; }

// The name must match exactly, case included; op is left untouched when none does.
bool FileOpFromName(std::string_view name, TFileOp& op) {
  for (int i = 0; i < FileOpCount; ++i) {
    if (name == OpNames[i]) {
      op = static_cast<TFileOp>(i);
      return true;
    }
  }
  return false;
}

TFaultTarget TFaultTarget::Path(std::string_view path) {
  TFaultTarget target;
  target.Kind = TKind::Path;
  target.Text = FoldedPath(path);
  return target;
}

TFaultTarget TFaultTarget::Under(std::string_view directory) {
  TFaultTarget target;
  target.Kind = TKind::Under;
  target.Text = FoldedPath(directory);
  return target;
}

TFaultTarget TFaultTarget::Drive(char letter) {
  TFaultTarget target;
  target.Kind = TKind::Drive;
  target.Letter = UpperLetter(letter);
  return target;
}

// Expects fullPath already folded, since the comparison itself regards case.
bool TFaultTarget::Matches(const std::string& fullPath) const {
  switch (Kind) {
    case TKind::Any:
      return true;
    case TKind::Path:
      return fullPath == Text;
    case TKind::Under: {
      if (fullPath == Text) return true;
      // The closing backslash keeps neighbours apart: a target of "C:\DATA" takes "C:\DATA\X" but
      // not "C:\DATABASE". A root already ends in one and gets no second.
      std::string base = Text.back() == '\\' ? Text : Text + "\\";
      return fullPath.compare(0, base.size(), base) == 0;
    }
    case TKind::Drive:
      return DriveOf(fullPath) == Letter;
  }
  return false;
}

TFaultyFileServices::TFaultyFileServices(TKernel inner) : Inner(inner) {}

// Rules are tried in the order they were added, so an earlier one wins when two would fire on the
// same call.
void TFaultyFileServices::Fail(TFileOp op, TDosError error, TFaultTarget target, int nth) {
  Rules.push_back(TRule{op, error, std::move(target), nth});
}

bool TFaultyFileServices::Fail(std::string_view opName, TDosError error, TFaultTarget target,
                               int nth) {
  TFileOp op;
  if (!FileOpFromName(opName, op)) return false;
  Fail(op, error, std::move(target), nth);
  return true;
}

void TFaultyFileServices::BeforeRead(TFaultTarget target, int nth,
                                     std::function<void()> action) {
  ReadActions.push_back(TReadAction{std::move(target), nth, std::move(action)});
}

// Call counts and open files stay. A created file that already had a failed write keeps its error,
// so its close still fails after this.
void TFaultyFileServices::ClearFaults() {
  Rules.clear();
  ReadActions.clear();
  FillLimit.clear();
  Protected.clear();
  FreeBytes.clear();
  Units.clear();
}

void TFaultyFileServices::SetFreeBytes(char drive, int64_t bytes) {
  FreeBytes[UpperLetter(drive)] = bytes;
}

void TFaultyFileServices::SetAllocationUnit(char drive, int64_t bytes) {
  Units[UpperLetter(drive)] = bytes;
}

void TFaultyFileServices::WriteProtect(char drive, bool on) { Protected[UpperLetter(drive)] = on; }

// The figure is what remains, counted down by BlockWrite; setting it again replaces the remainder.
void TFaultyFileServices::FillDiskAfter(char drive, int64_t bytes) {
  FillLimit[UpperLetter(drive)] = bytes;
}

// Leaves each rule's own count alone, so a fault set for the nth call still counts from when it
// was added.
void TFaultyFileServices::ResetCounts() {
  std::fill(std::begin(CallCounts), std::end(CallCounts), 0);
  Injected = 0;
}

TDosError TFaultyFileServices::Check(TFileOp op, const std::string& fullPath) {
  return Check(op, fullPath, fullPath);
}

// Counts the call once, then returns the error of the first rule that fires. With Nth 2, the first
// matching call raises Seen to 1 and passes, the second fails and the third passes again. A rule
// after the one that fires does not see the call, so its own count stands still.
TDosError TFaultyFileServices::Check(TFileOp op, const std::string& first,
                                     const std::string& second) {
  ++CallCounts[static_cast<int>(op)];
  for (TRule& rule : Rules) {
    if (rule.Op != op) continue;
    // One match of either path is enough, and a rename that matches with both still counts once.
    if (!rule.Target.Matches(first) && !rule.Target.Matches(second)) continue;
    ++rule.Seen;
    if (rule.Nth != 0 && rule.Seen != rule.Nth) continue;
    ++Injected;
    return rule.Error;
  }
  return DosError::None;
}

// A drive switched off again stays in the map with false, so finding the entry is not enough.
bool TFaultyFileServices::IsProtected(const std::string& fullPath) const {
  auto found = Protected.find(DriveOf(fullPath));
  return found != Protected.end() && found->second;
}

// Completes a path as the kernel would see it, for matching only; the inner kernel still gets the
// caller's own text. With "C:\DATA" current, "x.txt" becomes "C:\DATA\X.TXT". A null path gives an
// empty string, and one that cannot be split is folded as it stands.
std::string TFaultyFileServices::FullPath(const char* path) {
  if (path == nullptr) return {};
  TPathParts parts;
  if (SplitDosPath(path, PathKind::Pattern, parts) != DosError::None) return FoldedPath(path);
  std::string current;
  // Asked of the inner kernel directly, so that completing a path is neither counted as a GetDir
  // call nor failed by a rule for one.
  Inner.Directories().GetDir(0, current);
  char drive = parts.Drive != 0 ? parts.Drive : DriveOf(current);
  std::vector<std::string> base;
  const uint8_t number = static_cast<uint8_t>(drive - 'A' + 1);
  // A path can name a drive and still be relative, so the directory is taken from that drive and
  // not from the current one. If it cannot be had, the steps are applied from the root.
  if (!parts.Absolute && Inner.Directories().GetDir(number, current) == 0) {
    base = ComponentsOf(current);
  }
  return FoldedPath(DosPathText(drive, ApplySteps(base, parts.Steps)));
}

std::string TFaultyFileServices::PathOf(THandle handle) const {
  auto found = Files.find(handle);
  return found == Files.end() ? std::string() : found->second.Path;
}

// Tells CopyFileData whether the inner kernel may copy in one go. A write rule counts here
// whatever its Nth, even if it has already fired, because the writes must still be counted one by
// one.
bool TFaultyFileServices::WritesIntercepted(const std::string& fullPath) const {
  if (IsProtected(fullPath) || FillLimit.count(DriveOf(fullPath)) != 0) return true;
  for (const TRule& rule : Rules) {
    if (rule.Op == TFileOp::Write && rule.Target.Matches(fullPath)) return true;
  }
  return false;
}

// Marks a created file so that its close fails. The first error is kept, and files that were
// merely opened are not marked, as they have no new file to hold back.
void TFaultyFileServices::Poison(THandle handle, TDosError error) {
  auto found = Files.find(handle);
  if (found != Files.end() && found->second.Created && !found->second.Poison) {
    found->second.Poison = error;
  }
}

// Each matching action counts this read and runs when its count reaches Nth, so it runs once, and
// an Nth of 0 does not run. An action must not add or clear read actions, because this loop is
// still walking the list.
void TFaultyFileServices::RunReadActions(THandle handle) {
  const std::string path = PathOf(handle);
  for (TReadAction& read : ReadActions) {
    if (!read.Target.Matches(path)) continue;
    if (++read.Seen == read.Nth) read.Action();
  }
}

TDosError TFaultyFileServices::FindFirst(const char* pattern, uint16_t attr, TSearchRec& rec) {
  if (TDosError error = Check(TFileOp::FindFirst, FullPath(pattern))) return error;
  return Inner.Directories().FindFirst(pattern, attr, rec);
}

TDosError TFaultyFileServices::FindNext(TSearchRec& rec) {
  // The record is not traced back to its pattern, so the path is empty and a rule for a given path
  // or drive does not match.
  if (TDosError error = Check(TFileOp::FindNext, std::string())) return error;
  return Inner.Directories().FindNext(rec);
}

std::string TFaultyFileServices::FileSearch(const char* name, const char* dirList) {
  // Matched by the name as completed from the current directory; the directories in dirList play
  // no part.
  if (Check(TFileOp::FileSearch, FullPath(name))) return {};
  return Inner.Directories().FileSearch(name, dirList);
}

TDosError TFaultyFileServices::FileOpen(const char* path, OpenMode mode, THandle& handle) {
  // Set before any check, so that an injected failure leaves the caller without a stale handle.
  handle = InvalidHandle;
  std::string full = FullPath(path);
  if (TDosError error = Check(TFileOp::Open, full)) return error;
  // Comes after Check, so an injected error takes precedence and a refusal by protection is not
  // counted as an injected fault.
  if (mode != OpenMode::ReadOnly && IsProtected(full)) return DosError::WriteProtected;
  TDosError error = Inner.Files().FileOpen(path, mode, handle);
  if (!error) Files[handle] = TOpenFile{full, false};
  return error;
}

TDosError TFaultyFileServices::FileCreate(const char* path, THandle& handle,
                                          TDurability durability) {
  handle = InvalidHandle;
  std::string full = FullPath(path);
  if (TDosError error = Check(TFileOp::Create, full)) return error;
  if (IsProtected(full)) return DosError::WriteProtected;
  TDosError error = Inner.Files().FileCreate(path, handle, durability);
  // Created is set here alone; it decides whether write errors stick to the file and how a failed
  // close ends.
  if (!error) Files[handle] = TOpenFile{full, true};
  return error;
}

TDosError TFaultyFileServices::FileClose(THandle handle) {
  // Must run before the entry is erased, since PathOf reads the path from it.
  TDosError injected = Check(TFileOp::Close, PathOf(handle));
  auto found = Files.find(handle);
  bool created = found != Files.end() && found->second.Created;
  TDosError poison = found != Files.end() ? found->second.Poison : DosError::None;
  // The entry goes even when the close is about to fail, so the handle no longer counts as open.
  if (found != Files.end()) Files.erase(found);
  if (!injected && !poison) return Inner.Files().FileClose(handle);
  // A failed close of a created file must leave the old file as it was.
  if (created) {
    Inner.Files().FileAbandon(handle);
  } else {
    // The inner handle is still released. Its result is dropped because the injected error is the
    // one to report.
    Inner.Files().FileClose(handle);
  }
  return injected ? injected : poison;
}

void TFaultyFileServices::FileAbandon(THandle handle) {
  // Abandoning returns no error, so a rule here only raises the counts and the file is abandoned
  // all the same.
  Check(TFileOp::Abandon, PathOf(handle));
  Files.erase(handle);
  Inner.Files().FileAbandon(handle);
}

TDosError TFaultyFileServices::BlockRead(THandle handle, void* buffer, uint32_t count,
                                         uint32_t& done) {
  done = 0;
  if (TDosError error = Check(TFileOp::Read, PathOf(handle))) return error;
  // Runs after Check, so a read failed by a rule does not count towards the nth read of an action.
  RunReadActions(handle);
  return Inner.Files().BlockRead(handle, buffer, count, done);
}

// Applies rules first, then write protection, then the disk limit. With 100 bytes left, a write of
// 60 passes and leaves 40; a second write of 60 stores 40, sets done to 40 and returns DiskFull.
TDosError TFaultyFileServices::BlockWrite(THandle handle, const void* buffer, uint32_t count,
                                          uint32_t& done) {
  done = 0;
  std::string path = PathOf(handle);
  TDosError error = Check(TFileOp::Write, path);
  if (!error && IsProtected(path)) error = DosError::WriteProtected;
  if (error) {
    Poison(handle, error);
    return error;
  }
  auto limit = FillLimit.find(DriveOf(path));
  if (limit == FillLimit.end()) return Inner.Files().BlockWrite(handle, buffer, count, done);
  if (static_cast<int64_t>(count) <= limit->second) {
    error = Inner.Files().BlockWrite(handle, buffer, count, done);
    // Takes off what was really written, not what was asked, so a short write by the inner kernel
    // uses up only its own bytes.
    limit->second -= done;
    return error;
  }
  if (limit->second > 0) {
    // The cast cannot lose anything: the limit is positive and below count, which is itself 32
    // bits wide.
    Inner.Files().BlockWrite(handle, buffer, static_cast<uint32_t>(limit->second), done);
    limit->second -= done;
  }
  // The part that fitted is in the file, so the file is marked to keep FileClose from putting it
  // in place.
  Poison(handle, DosError::DiskFull);
  return DosError::DiskFull;
}

TDosError TFaultyFileServices::FileSeek(THandle handle, int64_t offset, SeekFrom from,
                                        int64_t& position) {
  if (TDosError error = Check(TFileOp::Seek, PathOf(handle))) return error;
  return Inner.Files().FileSeek(handle, offset, from, position);
}

TDosError TFaultyFileServices::FileSize(THandle handle, int64_t& size) {
  if (TDosError error = Check(TFileOp::Size, PathOf(handle))) return error;
  return Inner.Files().FileSize(handle, size);
}

// Faults are matched against the destination, read actions against the source. The whole copy
// counts as one read for those actions, however many blocks it takes.
TDosError TFaultyFileServices::CopyFileData(THandle source, THandle dest, int64_t& copied) {
  copied = 0;
  std::string path = PathOf(dest);
  if (TDosError error = Check(TFileOp::CopyData, path)) {
    Poison(dest, error);
    return error;
  }
  RunReadActions(source);
  if (!WritesIntercepted(path)) return Inner.Files().CopyFileData(source, dest, copied);
  // Copied through this object's own writes, so that their faults and limits apply.
  int64_t position = 0;
  // Blocks are added after what the destination already holds.
  if (TDosError error = Inner.Files().FileSeek(dest, 0, SeekFrom::End, position)) return error;
  std::vector<char> buffer(65536);
  while (true) {
    uint32_t got = 0;
    // Read from the inner kernel directly, so the blocks are not counted as Read calls and cannot
    // trip rules for them.
    if (TDosError error = Inner.Files().BlockRead(source, buffer.data(), 65536, got)) return error;
    if (got == 0) return DosError::None;
    uint32_t done = 0;
    // Each block is a Write call of its own. A source of 150000 bytes gives writes of 65536, 65536
    // and 18928, so a fault on the third leaves copied at 131072.
    TDosError error = BlockWrite(dest, buffer.data(), got, done);
    copied += done;
    if (error) return error;
  }
}

TDosError TFaultyFileServices::FileReadWhole(THandle handle) {
  if (TDosError error = Check(TFileOp::ReadWhole, PathOf(handle))) return error;
  return Inner.Files().FileReadWhole(handle);
}

TDosError TFaultyFileServices::GetFTime(THandle handle, uint32_t& stamp) {
  if (TDosError error = Check(TFileOp::GetFTime, PathOf(handle))) return error;
  return Inner.Files().GetFTime(handle, stamp);
}

TDosError TFaultyFileServices::SetFTime(THandle handle, uint32_t stamp) {
  if (TDosError error = Check(TFileOp::SetFTime, PathOf(handle))) return error;
  return Inner.Files().SetFTime(handle, stamp);
}

TDosError TFaultyFileServices::CopyFTime(THandle source, THandle dest) {
  // Only the destination's path is matched, as the file whose stamp would change.
  if (TDosError error = Check(TFileOp::CopyFTime, PathOf(dest))) return error;
  return Inner.Files().CopyFTime(source, dest);
}

TDosError TFaultyFileServices::GetFAttr(const char* path, uint16_t& attr) {
  if (TDosError error = Check(TFileOp::GetFAttr, FullPath(path))) return error;
  return Inner.Directories().GetFAttr(path, attr);
}

TDosError TFaultyFileServices::SetFAttr(const char* path, uint16_t attr) {
  std::string full = FullPath(path);
  if (TDosError error = Check(TFileOp::SetFAttr, full)) return error;
  if (IsProtected(full)) return DosError::WriteProtected;
  return Inner.Directories().SetFAttr(path, attr);
}

TDosError TFaultyFileServices::Erase(const char* path) {
  std::string full = FullPath(path);
  if (TDosError error = Check(TFileOp::Erase, full)) return error;
  if (IsProtected(full)) return DosError::WriteProtected;
  return Inner.Directories().Erase(path);
}

TDosError TFaultyFileServices::Rename(const char* from, const char* to) {
  std::string fullFrom = FullPath(from);
  std::string fullTo = FullPath(to);
  // Both paths go into a single check, so the rename counts as one call.
  if (TDosError error = Check(TFileOp::Rename, fullFrom, fullTo)) return error;
  if (IsProtected(fullFrom) || IsProtected(fullTo)) return DosError::WriteProtected;
  return Inner.Directories().Rename(from, to);
}

TDosError TFaultyFileServices::GetDir(uint8_t drive, std::string& dir) {
  std::string root;
  // Drive 3 gives "C:\". Drive 0 and numbers above 26 leave the path empty, so a rule for a drive
  // letter does not match a query for the current directory.
  if (drive > 0 && drive <= 26) root = std::string{static_cast<char>('A' + drive - 1), ':', '\\'};
  if (TDosError error = Check(TFileOp::GetDir, root)) return error;
  return Inner.Directories().GetDir(drive, dir);
}

TDosError TFaultyFileServices::ChDir(const char* path) {
  if (TDosError error = Check(TFileOp::ChDir, FullPath(path))) return error;
  return Inner.Directories().ChDir(path);
}

TDosError TFaultyFileServices::MkDir(const char* path) {
  std::string full = FullPath(path);
  if (TDosError error = Check(TFileOp::MkDir, full)) return error;
  if (IsProtected(full)) return DosError::WriteProtected;
  return Inner.Directories().MkDir(path);
}

TDosError TFaultyFileServices::RmDir(const char* path) {
  std::string full = FullPath(path);
  if (TDosError error = Check(TFileOp::RmDir, full)) return error;
  if (IsProtected(full)) return DosError::WriteProtected;
  return Inner.Directories().RmDir(path);
}

// Asks the inner kernel for the current drive, so the lookup is not counted as a GetDir call.
char TFaultyFileServices::LetterOf(uint8_t drive) {
  if (drive == 0) {
    std::string current;
    Inner.Directories().GetDir(0, current);
    return DriveOf(current);
  }
  return drive <= 26 ? static_cast<char>('A' + drive - 1) : 0;
}

int64_t TFaultyFileServices::DiskFree(uint8_t drive) {
  const char letter = LetterOf(drive);
  // The result has no place for an error code, so whichever error the rule carries, the caller
  // sees -1.
  if (Check(TFileOp::DiskFree, std::string{letter, ':', '\\'})) return -1;
  auto found = FreeBytes.find(letter);
  if (found != FreeBytes.end()) return found->second;
  return Inner.Drives().DiskFree(drive);
}

int64_t TFaultyFileServices::AllocationUnit(uint8_t drive) {
  const char letter = LetterOf(drive);
  if (Check(TFileOp::AllocationUnit, std::string{letter, ':', '\\'})) return 0;
  // A unit set by the test is looked up first and so wins over the 1 that goes with a made-up free
  // space.
  auto found = Units.find(letter);
  if (found != Units.end()) return found->second;
  if (FreeBytes.count(letter) != 0) return 1;
  return Inner.Drives().AllocationUnit(drive);
}

// A call of each of the two above, counted and failed as they are, asking the host at most
// once for what neither was given.
TDriveSpace TFaultyFileServices::DriveSpace(uint8_t drive) {
  const char letter = LetterOf(drive);
  const std::string root{letter, ':', '\\'};
  // Both checks run before anything is decided, so both operations are counted even when the first
  // one fails.
  const bool freeFails = Check(TFileOp::DiskFree, root) != DosError::None;
  const bool unitFails = Check(TFileOp::AllocationUnit, root) != DosError::None;
  auto freeGiven = FreeBytes.find(letter);
  auto unitGiven = Units.find(letter);
  const bool askFree = !freeFails && freeGiven == FreeBytes.end();
  // A given free space settles the unit too. With 5000 bytes set and no unit, the host is not
  // asked and the answer is 5000 free in units of 1.
  const bool askUnit = !unitFails && unitGiven == Units.end() && freeGiven == FreeBytes.end();
  TDriveSpace host;
  if (askFree || askUnit) host = Inner.Drives().DriveSpace(drive);
  TDriveSpace space;
  space.Free = freeFails ? -1 : freeGiven != FreeBytes.end() ? freeGiven->second : host.Free;
  space.Unit = unitFails                      ? 0
               : unitGiven != Units.end()     ? unitGiven->second
               : freeGiven != FreeBytes.end() ? 1
                                              : host.Unit;
  return space;
}

TDosError TFaultyFileServices::FlushDrive(uint8_t drive) {
  std::string root;
  if (drive > 0 && drive <= 26) root = std::string{static_cast<char>('A' + drive - 1), ':', '\\'};
  if (TDosError error = Check(TFileOp::Flush, root)) return error;
  return Inner.Drives().FlushDrive(drive);
}

// This call and the others that go straight to the inner kernel have no TFileOp, so they are
// neither counted nor failed.
void TFaultyFileServices::HoldNewFiles(bool hold) { Inner.Drives().HoldNewFiles(hold); }

std::string TFaultyFileServices::MappedDrives() { return Inner.Drives().MappedDrives(); }

void TFaultyFileServices::Idle() { Inner.Drives().Idle(); }

TDosError TFaultyFileServices::HostPath(const char* path, std::string& hostPath) {
  if (TDosError error = Check(TFileOp::HostPath, FullPath(path))) return error;
  return Inner.Directories().HostPath(path, hostPath);
}

TDosDate TFaultyFileServices::GetDate() { return Inner.Drives().GetDate(); }
TDosTime TFaultyFileServices::GetTime() { return Inner.Drives().GetTime(); }
uint16_t TFaultyFileServices::SetErrorMode(uint16_t mode) {
  return Inner.Drives().SetErrorMode(mode);
}

uint16_t TFaultyFileServices::GetWindowsDirectory(char* buffer, uint16_t size) {
  return Inner.Directories().GetWindowsDirectory(buffer, size);
}

uint16_t TFaultyFileServices::StartProgram(const std::vector<std::string>& argv) {
  // The error becomes the return value itself, and the inner kernel starts nothing. No path is
  // passed, so a rule has to be set without a path or drive.
  if (TDosError error = Check(TFileOp::Start, std::string())) return error;
  return Inner.Programs().StartProgram(argv);
}

int16_t TFaultyFileServices::GetModuleUsage(uint16_t instance) {
  if (Check(TFileOp::ModuleUsage, std::string())) return 0;
  return Inner.Programs().GetModuleUsage(instance);
}

bool TFaultyFileServices::AnotherInstanceRunning(const char* programName) {
  // The result of Check is ignored: a rule raises the counts, but the answer still comes from the
  // inner kernel.
  Check(TFileOp::Instance, std::string());
  return Inner.Programs().AnotherInstanceRunning(programName);
}
