// Finding what is there: the file tables, the name filter and the two passes over each
// directory's listing that fill the tables.
#include "sync/engine/filetables.h"
#include "shared/textcase.h"

#include <cstring>
#include <vector>

#include "shared/dialogservices.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "sync/settings/options.h"
#include "sync/shell/pairvalidation.h"
#include "sync/shell/programstate.h"

bool TFileTable::Create(int16_t count) {
  Capacity = count;
  Changed.reset();
  Names = std::make_unique<TNameArray>(count);
  Times = std::make_unique<TLongArray>(count);
  Sizes = std::make_unique<TSizeArray>(count);
  Status = std::make_unique<TWordArray>(count);
  if (!Complete()) return false;
  for (int16_t i = 0; i < count; ++i) *Status->At(i) = FileStatus::Unmatched;
  return true;
}

bool TFileTable::Complete() const {
  return Names && Names->HasBlock() && Times && Times->HasBlock() && Sizes &&
         Sizes->HasBlock() && Status && Status->HasBlock();
}

void TFileTable::Release() {
  Names.reset();
  Times.reset();
  Sizes.reset();
  Status.reset();
  Changed.reset();
  Count = 0;
  Capacity = 0;
}

void JoinDirPath(char (&dest)[FilePathSize], const char* dir, const char* tail) {
  TTextBuffer path(FilePathSize - 1);
  path.Append(dir);
  if (strlen(dir) > 3) path.Append("\\");
  path.Append(tail);
  CopyText(dest, path.Text());
}

bool SameFileName(const char* a, const char* b) {
  // Planning compares every name with most of the other table, so the common case of a
  // different first character is decided before the loop.
  if (UpperAscii(*a) != UpperAscii(*b)) return false;
  for (; *a != '\0'; ++a, ++b) {
    if (*a != *b && UpperAscii(*a) != UpperAscii(*b)) return false;
  }
  return *b == '\0';
}

int16_t FindName(TFileTable& table, const char* name) {
  for (int16_t i = 0; i < table.Count; ++i) {
    if (SameFileName(table.Names->At(i), name)) return i;
  }
  return -1;
}

namespace {

// The text after the first dot, cut to 3 characters; empty without a dot.
void ExtensionOf(const char* name, char (&ext)[ExtEntryWidth + 1]) {
  const char* dot = strchr(name, '.');
  CopyText(ext, dot != nullptr ? dot + 1 : "");
}

bool ExtensionListed(const char* ext) {
  for (int16_t i = 0; i < Settings.ExtCount; ++i) {
    if (SameFileName(ext, Settings.ExtList[i])) return true;
  }
  return false;
}

}  // namespace

int16_t PassesFilter(const char* name) {
  const TOptions& options = Settings.Options;
  char ext[ExtEntryWidth + 1];
  ExtensionOf(name, ext);

  int16_t result = 1;
  if (ExtensionListed(ext)) {
    if (options.Excl == 1) result = 0;
  } else if (options.Incl == 1) {
    result = 0;
  }

  for (int16_t i = 0; i < Settings.FileCount; ++i) {
    bool looked = (result == 1 && options.ExclFile == 1) || (result == 0 && options.InclFile == 1);
    if (!looked) break;
    if (!SameFileName(name, Settings.FileList[i])) continue;
    if (options.ExclFile == 1) result = 0;
    if (options.InclFile == 1) result = 1;
    break;
  }

  if (SameFileName(name, "OPTIONS.UPD")) result = 0;
  return result;
}

namespace {

// What one side of the pair needs for its passes and messages.
struct TSideTexts {
  const char* InvalidMessage;
  const char* CountCaption;
};

const TSideTexts Side1 = {"Directory Path 1 is invalid - please respecify",
                          "Number Of Files In Dir 1"};
const TSideTexts Side2 = {"Directory Path 2 is invalid - please respecify",
                          "Number Of Files In Dir 2"};

void ShowCount(int16_t count, const char* caption) {
  TTextBuffer text(10);
  text.AppendInt(count, 4);
  DebugMessage(text.Text(), caption);
}

// What the search gave for one file: the count pass keeps it, so the load pass reads
// the directory's listing once instead of searching it again.
struct TListedFile {
  char Name[MaxNameLength + 1];
  uint32_t Time;
  int64_t Size;
};

void StoreName(char* dest, const char* name) {
  size_t length = strnlen(name, MaxNameLength);
  memcpy(dest, name, length);
  dest[length] = '\0';
}

// The count pass: the number of normal files, or 301 when there are more than 300; the
// files up to the limit are kept in listed. -1 when the listing failed before its end.
int16_t CountFiles(TSearchRec& rec, std::vector<TListedFile>& listed) {
  int16_t count = 0;
  for (;;) {
    ++count;
    if (count > MaxTableFiles) return count;
    TListedFile& file = listed.emplace_back();
    StoreName(file.Name, rec.Name);
    file.Time = rec.Time;
    file.Size = rec.Size;
    const TDosError next = FindNext(rec);
    if (next == DosError::NoMoreFiles) return count;
    if (next != DosError::None) return -1;
  }
}

// The load pass: every file that passes the filter, in the order of the search.
void LoadEntries(const std::vector<TListedFile>& listed, TFileTable& table) {
  for (const TListedFile& file : listed) {
    if (Program.AbortPair != 0 || table.Count >= table.Capacity) break;
    if (PassesFilter(file.Name) != 1) continue;
    StoreName(table.Names->At(table.Count), file.Name);
    *table.Times->At(table.Count) = file.Time;
    *table.Sizes->At(table.Count) = file.Size;
    ++table.Count;
  }
}

// Counts one directory's files and loads them into its table; showEmptyCount shows the
// count also for an empty one.
void CountAndLoad(HWND owner, const char* pattern, TFileTable& table,
                  const TSideTexts& texts, bool showEmptyCount) {
  table.Count = 0;
  TSearchRec rec;
  // A listing that fails is no short listing: planned from it, the pair would take the
  // files it missed for files only the other side has.
  auto listingFailed = [&] {
    MessageBox(nullptr, texts.InvalidMessage, "Error", MB_ICONEXCLAMATION);
    Program.AbortPair = 1;
  };
  TDosError error = FindFirst(pattern, 0, rec);
  if (error == DosError::FileNotFound || error == DosError::NoMoreFiles) {
    if (showEmptyCount) ShowCount(0, texts.CountCaption);
    table.Create(1);
    return;
  }
  if (error != DosError::None) return listingFailed();
  std::vector<TListedFile> listed;
  listed.reserve(MaxTableFiles);
  int16_t count = CountFiles(rec, listed);
  if (count < 0) return listingFailed();
  if (count > MaxTableFiles) {
    MessageBox(owner, "Koplr Cannot Handle More Than 300 Files in Any Directory",
               "Capacity Exceeded", MB_ICONSTOP);
    Program.AbortPair = 1;
    return;
  }
  ShowCount(count, texts.CountCaption);
  if (!table.Create(count)) return;
  LoadEntries(listed, table);
}

}  // namespace

void LoadFileTables(HWND owner, TCursorFields& cursor, TFileTable& table1, TFileTable& table2) {
  StartWaitCursor(cursor);
  Program.PairValid = 1;
  ValidateDirectory(Settings.Path1);
  ValidateDirectory(Settings.Path2);
  if (Program.PairValid == 0) {
    Program.AbortPair = 1;
    EndWaitCursor(cursor);
    return;
  }

  JoinDirPath(Engine.FilePath1, Settings.Path1, "*.*");
  JoinDirPath(Engine.FilePath2, Settings.Path2, "*.*");
  CountAndLoad(owner, Engine.FilePath1, table1, Side1, false);
  DebugMessage("FileDates and FileSizes Loaded", "Debug Info");
  if (Program.AbortPair == 0) {
    CountAndLoad(owner, Engine.FilePath2, table2, Side2, true);
  }
  EndWaitCursor(cursor);
}
