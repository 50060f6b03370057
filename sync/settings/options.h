// The options record, its companions (paths, name lists, directory defaults, date and time
// format) and the Options dialogs' form records.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ExtStringLength = 210;
constexpr int FileStringLength = 255;
constexpr int MaxExtEntries = 51;
constexpr int ExtEntryWidth = 3;
constexpr int MaxFileEntries = 21;
constexpr int FileEntryWidth = 12;
constexpr int DirTextLength = 79;

// One 16-bit flag per key of the settings file; 2 marks a key that was missing at load.
struct TOptions {
  int16_t KoplOnly = 1;
  int16_t Add1To2 = 0;
  int16_t AddBothWays = 0;
  int16_t CleanUp = 0;
  int16_t ConfirmEveryFile = 1;
  int16_t CreateBackup = 1;
  int16_t CreateNewDir = 0;
  int16_t IgnoreOptUpd = 0;
  int16_t UseBorDlg = 0;
  int16_t SelectSeparate = 1;
  int16_t UseDir1 = 0;
  int16_t UseDir1And = 0;
  int16_t UseSubOnly = 0;
  int16_t UseBatchFile = 0;
  int16_t Incl = 0;
  int16_t Excl = 1;
  int16_t InclFile = 0;
  int16_t ExclFile = 1;
  char ExtString[ExtStringLength + 1] = {};
  char FileString[FileStringLength + 1] = {};
  // Hours, 0 to MaxTimeShiftHours: two files of equal size whose stamps differ by a whole
  // number of hours up to this many have the same date. Read from the settings file only
  // when it holds the key, and never written; 0 when missing or out of range.
  int16_t IgnoreTimeShift = 0;
};
constexpr int16_t MaxTimeShiftHours = 24;

// The per-directory part of the record: what OPTIONS.UPD holds and what applies to every
// Dir1 without one.
struct TDirOptions {
  int16_t KoplOnly = 1;
  int16_t Add1To2 = 0;
  int16_t AddBothWays = 0;
  int16_t CleanUp = 0;
  int16_t ConfirmEveryFile = 1;
  int16_t CreateBackup = 1;
  int16_t CreateNewDir = 0;
  int16_t Incl = 0;
  int16_t Excl = 1;
  int16_t InclFile = 0;
  int16_t ExclFile = 1;
  char ExtString[ExtStringLength + 1] = {};
  char FileString[FileStringLength + 1] = {};
};

struct TIntlSettings {
  int16_t iDate = 0;
  int16_t iTime = 0;
  char sDate[2] = "/";
  char sTime[2] = ":";
  char s1159[6] = "AM";
  char s2359[6] = "PM";
};

// The values the Options dialog starts with and returns, in the order of its controls.
struct TOptionsForm {
  uint16_t SelectSeparate = 0;
  uint16_t UseDir1 = 0;
  uint16_t UseDir1And = 0;
  uint16_t UseSubOnly = 0;
  uint16_t UseBatchFile = 0;
  uint16_t KoplOnly = 0;
  uint16_t Add1To2 = 0;
  uint16_t AddBothWays = 0;
  uint16_t CleanUp = 0;
  uint16_t ConfirmEveryFile = 0;
  uint16_t CreateBackup = 0;
  uint16_t CreateNewDir = 0;
  uint16_t SaveAsDefault = 0;
  uint16_t SaveAsUpd = 0;
  uint16_t IgnoreOptUpd = 0;
  uint16_t UseBorDlg = 0;
};

// The values of the include/exclude dialog, in the order of its controls.
struct TIncludeForm {
  uint16_t Incl = 0;
  uint16_t Excl = 0;
  uint16_t InclFile = 0;
  uint16_t ExclFile = 0;
  char ExtString[ExtStringLength + 1] = {};
  char FileString[FileStringLength + 1] = {};
};

// Everything the settings keep for the whole run, in one place; `Settings = {}` puts it
// back as it starts.
struct TSettings {
  TOptions Options;
  char Path1[DirTextLength + 1] = {};
  char Path2[DirTextLength + 1] = {};
  char ExtList[MaxExtEntries][ExtEntryWidth + 1] = {};
  int16_t ExtCount = 0;
  char FileList[MaxFileEntries][FileEntryWidth + 1] = {};
  int16_t FileCount = 0;
  TDirOptions DirDefaults;
  TIntlSettings IntlSettings;
  char WindowsDir[80] = {};
  int16_t OptionsFromUpd = 0;
  TOptionsForm OptionsForm;
  TIncludeForm IncludeForm;
};
extern TSettings Settings;

// Splits a comma-separated list into at most limit entries of at most width characters.
// Pieces are neither trimmed nor case-folded; an empty piece gives an empty entry. entries
// points at limit rows of width + 1 characters.
int16_t ParseNameLists(const char* text, int limit, int width, char* entries);
// Rebuilds ExtList/ExtCount and FileList/FileCount from the record's two texts.
void RebuildNameLists();
void RebuildExtList();

// The per-directory values, between the record and the directory defaults.
void CopyDirOptions(const TOptions& from, TDirOptions& to);
void CopyDirOptions(const TDirOptions& from, TOptions& to);

// The form records take their values from the record; the dialog's save requests and, for
// the per-directory load, IgnoreOptUpd keep theirs.
enum class FormUpdate { AllOptions, PerDirectoryOnly };
void FillFormsFromOptions(FormUpdate which);

// Copies a text into a fixed field, cut to its size.
template <size_t N>
void CopyText(char (&field)[N], const char* text) {
  size_t i = 0;
  for (; text != nullptr && text[i] != '\0' && i + 1 < N; ++i) field[i] = text[i];
  field[i] = '\0';
}
