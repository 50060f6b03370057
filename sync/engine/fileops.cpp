// Acting on single files: every change a pair run makes to a disk happens here.
#include "sync/engine/fileops.h"

#include <cstring>

#include "lzexpand/lzexpand.h"
#include "shared/dialogservices.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "shared/textcase.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/planning.h"
#include "sync/engine/runwindow.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

bool FileOpens(const char* path) {
  THandle handle = InvalidHandle;
  if (Kernel().Files().FileOpen(path, OpenMode::ReadWrite, handle) != DosError::None) return false;
  Kernel().Files().FileClose(handle);
  return true;
}

namespace {

void AppendTwoDigits(TTextBuffer& text, int value) {
  if (value < 10) text.Append("0");
  text.AppendLong(value, 0);
}

void AppendDate(TTextBuffer& text, const TDateTimeRecord& stamp) {
  const TIntlSettings& intl = Settings.IntlSettings;
  const int year = stamp.Year < 2000 ? stamp.Year - 1900 : stamp.Year - 2000;
  int fields[3] = {stamp.Month, stamp.Day, year};
  if (intl.iDate == 1) {
    fields[0] = stamp.Day;
    fields[1] = stamp.Month;
  } else if (intl.iDate == 2) {
    fields[0] = year;
    fields[1] = stamp.Month;
    fields[2] = stamp.Day;
  }
  for (int i = 0; i < 3; ++i) {
    if (i > 0) text.Append(intl.sDate);
    AppendTwoDigits(text, fields[i]);
  }
}

void AppendTime(TTextBuffer& text, const TDateTimeRecord& stamp) {
  const TIntlSettings& intl = Settings.IntlSettings;
  int hour = stamp.Hour;
  const char* suffix = "";
  if (intl.iTime == 0) {
    suffix = hour < 12 ? intl.s1159 : intl.s2359;
    if (hour == 0) hour = 12;
    if (hour > 12) hour -= 12;
  }
  AppendTwoDigits(text, hour);
  text.Append(intl.sTime);
  AppendTwoDigits(text, stamp.Minute);
  text.Append(intl.sTime);
  AppendTwoDigits(text, stamp.Second);
  text.Append(" ");
  text.Append(suffix);
}

// The stamp and size from the directory entry, which give what the open file would; only
// a file that is not listed is opened, to describe what it holds.
bool ReadFileInfo(const char* path, uint32_t& stamp, int64_t& size) {
  TSearchRec rec;
  const bool listed = FindFirst(path, 0, rec) == DosError::None;
  if (listed) {
    stamp = rec.Time;
    size = rec.Size;
    return true;
  }
  THandle handle = InvalidHandle;
  if (Kernel().Files().FileOpen(path, OpenMode::ReadWrite, handle) != DosError::None) return false;
  stamp = 0;
  size = 0;
  Kernel().Files().GetFTime(handle, stamp);
  Kernel().Files().FileSize(handle, size);
  Kernel().Files().FileClose(handle);
  return true;
}

}  // namespace

void FormatFileInfo(const char* path, char (&line)[InfoLineLength + 1]) {
  uint32_t packed = 0;
  int64_t size = 0;
  if (!ReadFileInfo(path, packed, size)) {
    line[0] = '\0';
    return;
  }
  FormatFileInfo(packed, size, line);
}

void FormatFileInfo(uint32_t packed, int64_t size, char (&line)[InfoLineLength + 1]) {
  const TDateTimeRecord stamp = UnpackTime(packed);
  TTextBuffer text(InfoLineLength);
  AppendDate(text, stamp);
  text.Append("   ");
  AppendTime(text, stamp);
  text.Append("   ");
  text.AppendLong(size, 8);
  text.Append(" Bytes");
  CopyText(line, text.Text());
}

namespace {

constexpr const char* GoOnOrCancel =
    "  Press OK To Continue With The Rest Of The Files In This Directory Or Press Cancel To "
    "Terminate This Kopl.";

// The copy failures' message with its choice between going on and ending the pair run.
void ReportCopyFailure(TRunWindow& window, const char* first, const char* path,
                       const char* second, const char* secondPath) {
  TTextBuffer text(250);
  text.Append(first);
  text.Append(path);
  text.Append(second);
  if (secondPath != nullptr) text.Append(secondPath);
  if (secondPath != nullptr) text.Append(".");
  text.Append(GoOnOrCancel);
  int answer = MessageBox(window.Handle(), text.Text(), "Error", MB_OKCANCEL | MB_ICONEXCLAMATION);
  if (answer == IDCANCEL) Program.AbortPair = 1;
}

void ReportCannotRead(TRunWindow& window, const char* source) {
  ReportCopyFailure(window, "Cannot Open ", source, " For Reading.", nullptr);
}

void ReportCannotWrite(TRunWindow& window, const char* destination) {
  ReportCopyFailure(window, "Cannot Open ", destination, " For Writing.", nullptr);
}

void ReportCannotCopy(TRunWindow& window, const char* source, const char* destination) {
  ReportCopyFailure(window, "Cannot Execute Copy Of ", source, " To ", destination);
}

constexpr uint32_t CopyBlockSize = 2048;

// Reads and writes blocks until a read gives nothing; false on a failed read or a write
// that took fewer bytes than it was given.
bool CopyBlocks(THandle source, THandle destination) {
  TFiles& files = Kernel().Files();
  uint8_t block[CopyBlockSize];
  for (;;) {
    uint32_t got = 0;
    if (files.BlockRead(source, block, CopyBlockSize, got) != DosError::None) return false;
    if (got == 0) return true;
    uint32_t put = 0;
    if (files.BlockWrite(destination, block, got, put) != DosError::None) return false;
    if (put < got) return false;
  }
}

// A source whose name ends in "_" is a distribution file kept compressed: its bytes, its
// attributes and its time go over unchanged.
bool CopyByteForByte(const char* source, const char* destination, TRunWindow& window) {
  TFiles& files = Kernel().Files();
  uint16_t attr = 0;
  THandle in = InvalidHandle;
  if (GetFAttr(source, attr) != DosError::None ||
      files.FileOpen(source, OpenMode::ReadOnly, in) != DosError::None) {
    ReportCannotRead(window, source);
    return false;
  }
  THandle out = InvalidHandle;
  if (files.FileCreate(destination, out) != DosError::None) {
    files.FileClose(in);
    ReportCannotWrite(window, destination);
    return false;
  }
  // A source another program changed while it was read gives no copy at all: a cut or
  // mixed copy under the target's name would look newer than the good file next time.
  bool copied = CopyBlocks(in, out) && files.CopyFTime(in, out) == DosError::None &&
                files.FileReadWhole(in) == DosError::None;
  if (!copied) {
    files.FileAbandon(out);
  } else {
    copied = files.FileClose(out) == DosError::None;
  }
  files.FileClose(in);
  if (!copied) {
    ReportCannotCopy(window, source, destination);
    return false;
  }
  SetFAttr(destination, attr & (faReadOnly | faHidden | faSysFile | faArchive));
  return true;
}

// Any other source goes through the compressed-file services, which expand it when it is
// stored compressed and give the destination the source's time.
bool CopyExpanding(const char* source, const char* destination, TRunWindow& window) {
  LZStart();
  OFSTRUCT ofSource, ofDestination;
  int in = LZOpenFile(source, &ofSource, OF_READ);
  int out = -1;
  if (in < 0) {
    ReportCannotRead(window, source);
  } else {
    out = LZOpenFile(destination, &ofDestination, OF_CREATE);
    if (out < 0) ReportCannotWrite(window, destination);
  }
  // A failed copy marks the destination, and its close then leaves the old file in place;
  // so does a close that cannot put the new file in place, which fails the copy too.
  const bool copying = in >= 0 && out >= 0;
  bool copied = copying && CopyLZFile(in, out) >= 0;
  if (out >= 0 && LZCloseFile(out) != 0) copied = false;
  if (in >= 0) LZClose(in);
  LZDone();
  if (copying && !copied) ReportCannotCopy(window, source, destination);
  return copied;
}

}  // namespace

bool CopyOneFile(const char* source, const char* destination, TRunWindow& window) {
  TFileOperationCursor cursor(window);
  const size_t length = strlen(source);
  if (length > 0 && source[length - 1] == '_') {
    return CopyByteForByte(source, destination, window);
  }
  return CopyExpanding(source, destination, window);
}

bool BackupName(const char* path, char (&backup)[FilePathSize]) {
  const size_t length = strnlen(path, FilePathSize - 1);
  if (length < 3) return false;
  const char* last3 = path + length - 3;
  if (last3[0] == '~') return false;
  if (strpbrk(last3, "\\:") != nullptr) return false;
  memcpy(backup, path, length - 3);
  backup[length - 3] = '~';
  backup[length - 2] = last3[0];
  backup[length - 1] = last3[1];
  backup[length] = '\0';
  return true;
}

namespace {

// Moves an older backup to a free name beside it (its last character replaced by a digit),
// so that it can come back if the new backup cannot be made. False when no name would do.
bool MoveAside(const char (&backup)[FilePathSize], char (&aside)[FilePathSize]) {
  memcpy(aside, backup, sizeof aside);
  const size_t last = strlen(aside) - 1;
  for (char digit = '0'; digit <= '9'; ++digit) {
    aside[last] = digit;
    if (Rename(backup, aside) == DosError::None) return true;
  }
  aside[0] = '\0';
  return false;
}

bool MadeInThisRun(const char* backup) {
  for (const TBackupMade& made : Engine.BackupsMade) {
    if (SameTextIgnoringCase(made.Backup, backup)) return true;
  }
  return false;
}

// The backup of this run that took the file at path away, or none.
TBackupMade* AwayFrom(const char* path) {
  for (TBackupMade& made : Engine.BackupsMade) {
    if (made.Away && SameTextIgnoringCase(made.Path, path)) return &made;
  }
  return nullptr;
}

// A rename never replaces a file: a name taken meanwhile keeps what it holds, and the
// backup stays under its backup name.
void PutBack(TBackupMade& made) {
  made.Away = false;
  Rename(made.Backup.c_str(), made.Path.c_str());
}

}  // namespace

bool BackUpFile(const char* path, TRunWindow& window) {
  const size_t length = strnlen(path, FilePathSize - 1);
  if (length >= 3 && path[length - 3] == '~') return false;
  char backup[FilePathSize];
  char aside[FilePathSize] = {};
  bool renamed = BackupName(path, backup);
  // Two names can share a backup name (REPORT.DOC and REPORT.DOX): the first file's
  // backup of this run is all that is left of its old content, so it stays.
  if (renamed && MadeInThisRun(backup)) renamed = false;
  // The older backup is given up only once the new one is in place.
  if (renamed && FileOpens(backup)) renamed = MoveAside(backup, aside);
  if (renamed) renamed = Rename(path, backup) == DosError::None;
  if (aside[0] != '\0') {
    if (renamed) {
      Erase(aside);
    } else {
      Rename(aside, backup);
    }
  }
  if (renamed) {
    Engine.BackupsMade.push_back({path, backup});
    return true;
  }
  MessageBox(window.Handle(), "Cannot Back Up File", "Error", MB_ICONEXCLAMATION);
  return false;
}

const char* WhereFileStands(const char* path) {
  const TBackupMade* made = AwayFrom(path);
  return made != nullptr ? made->Backup.c_str() : path;
}

void NoteFileReplaced(const char* path) {
  if (TBackupMade* made = AwayFrom(path)) made->Away = false;
}

void RestoreBackup(const char* path) {
  if (TBackupMade* made = AwayFrom(path)) PutBack(*made);
}

void FreeBackupName(const char* path) {
  for (TBackupMade& made : Engine.BackupsMade) {
    if (made.Away && SameTextIgnoringCase(made.Backup, path)) PutBack(made);
  }
}

void PutBackFilesNotReplaced() {
  for (TBackupMade& made : Engine.BackupsMade) {
    if (made.Away) PutBack(made);
  }
}

namespace {

void ReportNotDeleted(const char* path) {
  TTextBuffer text(250);
  text.Append("The File ");
  text.Append(path);
  text.Append(" Cannot Be Deleted");
  MessageBox(nullptr, text.Text(), "Error", MB_ICONEXCLAMATION);
}

void EraseReporting(const char* path) {
  if (Erase(path) != DosError::None) ReportNotDeleted(path);
}

void AskAndDelete(const char* path) {
  TTextBuffer text(250);
  if (!FileOpens(path)) {
    text.Append("The File ");
    text.Append(path);
    text.Append(" Cannot Be Located - It May Not Have Been Created Yet");
    MessageBox(nullptr, text.Text(), "Cannot Locate Delete Target", MB_ICONINFORMATION);
    return;
  }
  text.Append("Erase The File ");
  text.Append(path);
  text.Append(" ?");
  int answer = MessageBox(nullptr, text.Text(), "Delete Confirmation", MB_YESNO | MB_ICONQUESTION);
  DebugMessage(path, "ThisPassPath");
  if (answer != IDYES) return;
  EraseReporting(path);
  DebugMessage(path, "ThisPassPath");
}

}  // namespace

void DeletePair(const char* path1, const char* path2, TRunWindow& window) {
  TFileOperationCursor cursor(window);
  AskAndDelete(path1);
  AskAndDelete(path2);
}

void DeleteOneFile(const char* path, TRunWindow& window) {
  TFileOperationCursor cursor(window);
  if (FileOpens(path)) {
    EraseReporting(path);
    return;
  }
  TTextBuffer text(250);
  text.Append("The File ");
  text.Append(path);
  text.Append(" Cannot Be Located");
  MessageBox(nullptr, text.Text(), "Error", MB_ICONINFORMATION);
}
