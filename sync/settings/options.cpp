// The options record's companions: name lists, directory defaults and form records.
#include "sync/settings/options.h"

#include <cstring>

// Holds the program's settings record and keeps its parts in step. Options is the working copy:
// the name lists are parsed from its comma-separated texts, its per-directory members are
// exchanged with TDirOptions records, and the forms are filled from it. None of this happens by
// itself, so after ExtString or FileString changes the lists must be rebuilt.
TSettings Settings;

int16_t ParseNameLists(const char* text, int limit, int width, char* entries) {
  // One char more than width for the terminator; the caller's array must have rows of exactly this
  // size.
  const size_t row = static_cast<size_t>(width) + 1;
  auto store = [&](int index, const char* piece, size_t length) {
    if (length > static_cast<size_t>(width)) length = width;
    memcpy(entries + index * row, piece, length);
    entries[index * row + length] = '\0';
  };
  // The entries are left as they were here, so readers must go by the returned count.
  if (text == nullptr || text[0] == '\0' || limit <= 0) return 0;

  int count = 0;
  const char* piece = text;
  // "TXT,,DOC" gives three entries, the middle one empty; a trailing comma also adds an empty one,
  // and pieces beyond limit are dropped.
  while (count < limit) {
    const char* comma = strchr(piece, ',');
    size_t length = comma ? static_cast<size_t>(comma - piece) : strlen(piece);
    store(count++, piece, length);
    if (comma == nullptr) break;
    piece = comma + 1;
  }
  return static_cast<int16_t>(count);
}

void RebuildExtList() {
  Settings.ExtCount = ParseNameLists(Settings.Options.ExtString, MaxExtEntries, ExtEntryWidth,
                                     &Settings.ExtList[0][0]);
}

void RebuildNameLists() {
  RebuildExtList();
  Settings.FileCount = ParseNameLists(Settings.Options.FileString, MaxFileEntries,
                                      FileEntryWidth, &Settings.FileList[0][0]);
}

namespace {

// One body serves both directions, as the two records name these members alike; a new
// per-directory option needs a line here.
template <typename TFrom, typename TTo>
void CopyPerDirectory(const TFrom& from, TTo& to) {
  to.KoplOnly = from.KoplOnly;
  to.Add1To2 = from.Add1To2;
  to.AddBothWays = from.AddBothWays;
  to.CleanUp = from.CleanUp;
  to.ConfirmEveryFile = from.ConfirmEveryFile;
  to.CreateBackup = from.CreateBackup;
  to.CreateNewDir = from.CreateNewDir;
  to.Incl = from.Incl;
  to.Excl = from.Excl;
  to.InclFile = from.InclFile;
  to.ExclFile = from.ExclFile;
  CopyText(to.ExtString, from.ExtString);
  CopyText(to.FileString, from.FileString);
}

}  // namespace

void CopyDirOptions(const TOptions& from, TDirOptions& to) { CopyPerDirectory(from, to); }
void CopyDirOptions(const TDirOptions& from, TOptions& to) { CopyPerDirectory(from, to); }

void FillFormsFromOptions(FormUpdate which) {
  const TOptions& o = Settings.Options;
  TOptionsForm& form = Settings.OptionsForm;
  form.SelectSeparate = o.SelectSeparate;
  form.UseDir1 = o.UseDir1;
  form.UseDir1And = o.UseDir1And;
  form.UseSubOnly = o.UseSubOnly;
  form.UseBatchFile = o.UseBatchFile;
  form.KoplOnly = o.KoplOnly;
  form.Add1To2 = o.Add1To2;
  form.AddBothWays = o.AddBothWays;
  form.CleanUp = o.CleanUp;
  form.ConfirmEveryFile = o.ConfirmEveryFile;
  form.CreateBackup = o.CreateBackup;
  form.CreateNewDir = o.CreateNewDir;
  form.UseBorDlg = o.UseBorDlg;
  // The per-directory refresh leaves the form's IgnoreOptUpd alone, since OPTIONS.UPD carries no
  // such key.
  if (which == FormUpdate::AllOptions) form.IgnoreOptUpd = o.IgnoreOptUpd;

  TIncludeForm& include = Settings.IncludeForm;
  include.Incl = o.Incl;
  include.Excl = o.Excl;
  include.InclFile = o.InclFile;
  include.ExclFile = o.ExclFile;
  CopyText(include.ExtString, o.ExtString);
  CopyText(include.FileString, o.FileString);
}
