// KOPLMATE.INI: the loader's steps, the missing-key table and the writer.
#include "sync/settings/settingsfile.h"

#include <cstdio>
#include <string>

#include "shared/dialogservices.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

namespace {

// Keeps the options record and the settings file in step through the Windows profile functions.
// LoadSettings makes sure a file exists, then reads the first group of flags; a missing
// CreateNewDir marks an older file and leads to Upgrade, otherwise the second group is read.
// Tables pair each key with its field, so loading and saving are plain loops over the shared
// Settings record. The load has to fill Settings.WindowsDir before anything builds a path from it.
// Saving goes through one TSettingsWrites object, which limits the error messages.
constexpr const char* ErrorCaption = "Error";
constexpr const char* ReselectMessage = "Error in KOPLMATE.INI - ReSelect Options";
constexpr const char* WriteFailedMessage = "Error in writing to KOPLMATE.INI - ReSelect Options";
// Passed as the default of each flag read, so an absent key comes back as 2. A file that really
// holds 2 is treated the same way.
constexpr int16_t MissingFlag = 2;

// What the loader does when a flag reads 2.
enum class WhenMissing { Report, WriteZero, WriteOne, Upgrade };

// The pointer to member lets one loop read into any flag of the record, so a new flag needs a
// table row rather than new code. It needs a row in the two saving tables as well.
struct TFlagKey {
  const char* Key;
  int16_t TOptions::*Field;
  WhenMissing Missing;
};

// Read before the other tables, because the CreateNewDir row decides whether the rest of the file
// is read at all.
const TFlagKey FirstGroup[] = {
    {"KoplOnly", &TOptions::KoplOnly, WhenMissing::Report},
    {"Add1To2", &TOptions::Add1To2, WhenMissing::Report},
    {"AddBothWays", &TOptions::AddBothWays, WhenMissing::Report},
    {"CleanUp", &TOptions::CleanUp, WhenMissing::WriteZero},
    {"ConfirmEveryFile", &TOptions::ConfirmEveryFile, WhenMissing::Report},
    {"CreateBackup", &TOptions::CreateBackup, WhenMissing::Report},
    {"CreateNewDir", &TOptions::CreateNewDir, WhenMissing::Upgrade},
};
const TFlagKey SelectionModes[] = {
    {"SelectSeparate", &TOptions::SelectSeparate, WhenMissing::Report},
    {"UseDir1", &TOptions::UseDir1, WhenMissing::Report},
    {"UseDir1And", &TOptions::UseDir1And, WhenMissing::Report},
    {"UseSubOnly", &TOptions::UseSubOnly, WhenMissing::WriteZero},
    {"UseBatchFile", &TOptions::UseBatchFile, WhenMissing::Report},
};
// Missing exclude flags become 1 and missing include flags 0, so a file without these keys ends up
// in exclude mode.
const TFlagKey LaterFlags[] = {
    {"IgnoreOptUpd", &TOptions::IgnoreOptUpd, WhenMissing::WriteZero},
    {"UseBorDlg", &TOptions::UseBorDlg, WhenMissing::WriteZero},
    {"Incl", &TOptions::Incl, WhenMissing::WriteZero},
    {"Excl", &TOptions::Excl, WhenMissing::WriteOne},
    {"InclFile", &TOptions::InclFile, WhenMissing::WriteZero},
    {"ExclFile", &TOptions::ExclFile, WhenMissing::WriteOne},
};

// The order in which SaveSettings writes the flags.
int16_t TOptions::*const SavedFlags[] = {
    &TOptions::KoplOnly,       &TOptions::Add1To2,      &TOptions::AddBothWays,
    &TOptions::CleanUp,        &TOptions::ConfirmEveryFile, &TOptions::CreateBackup,
    &TOptions::CreateNewDir,   &TOptions::SelectSeparate, &TOptions::UseDir1,
    &TOptions::UseDir1And,     &TOptions::UseSubOnly,   &TOptions::UseBatchFile,
    &TOptions::IgnoreOptUpd,   &TOptions::UseBorDlg,    &TOptions::Incl,
    &TOptions::Excl,           &TOptions::InclFile,     &TOptions::ExclFile,
};
// Matched to SavedFlags by position: entry i names the key for field i. Insert or move entries in
// both tables together, or a value lands under another flag's key.
const char* const SavedFlagKeys[] = {
    "KoplOnly",     "Add1To2",    "AddBothWays", "CleanUp",    "ConfirmEveryFile",
    "CreateBackup", "CreateNewDir", "SelectSeparate", "UseDir1", "UseDir1And",
    "UseSubOnly",   "UseBatchFile", "IgnoreOptUpd", "UseBorDlg", "Incl",
    "Excl",         "InclFile",   "ExclFile",
};
// Compares the lengths only; two entries swapped in one table still compile.
static_assert(std::size(SavedFlags) == std::size(SavedFlagKeys));

void ShowError(const char* text, unsigned icon) { MessageBox(nullptr, text, ErrorCaption, icon); }

// The profile functions find a bare file name in the Windows directory themselves, but the file
// calls need the full path.
std::string InWindowsDir(const char* name) {
  return std::string(Settings.WindowsDir) + "\\" + name;
}

// The result of the write is ignored: if the default cannot be stored, the key is still missing at
// the next load and gets the same default again.
void WriteFlag(const char* key, int16_t value) {
  char text[8];
  snprintf(text, sizeof text, "%d", value);
  WritePrivateProfileString(SettingsSection, key, text, SettingsFile);
}

// The missing-key messages of one load: one for each key that asks for it, but one in all
// when no settings file stands to be read, since every key is missing then.
class TMissingKeyReports {
 public:
  explicit TMissingKeyReports(bool noFile) : NoFile(noFile) {}
  void Report() {
    // With a file present each missing key gets its own message; without one, the first message
    // stands for all.
    if (NoFile && Shown) return;
    ShowError(ReselectMessage, MB_ICONEXCLAMATION);
    Shown = true;
  }

 private:
  bool NoFile;
  bool Shown = false;
};

// Reads one flag with the default 2 and applies the missing-key rule. True when the key
// asks for the upgrade.
bool LoadFlag(const TFlagKey& flag, TMissingKeyReports& reports) {
  int16_t& field = Settings.Options.*flag.Field;
  field = GetPrivateProfileInt(SettingsSection, flag.Key, MissingFlag, SettingsFile);
  // Any other number is kept as read; nothing here limits a flag to 0 or 1.
  if (field != MissingFlag) return false;
  switch (flag.Missing) {
    // The field keeps the 2 after the message, so code that uses the flag can meet a value that is
    // neither 0 nor 1.
    case WhenMissing::Report: reports.Report(); break;
    case WhenMissing::WriteZero: field = 0; WriteFlag(flag.Key, 0); break;
    case WhenMissing::WriteOne: field = 1; WriteFlag(flag.Key, 1); break;
    // The field is still 2 here; Upgrade sets it to 0 before the record is saved.
    case WhenMissing::Upgrade: return true;
  }
  return false;
}

// N is deduced from the array, so the size passed to the read always matches the field; longer
// text is cut to fit.
template <size_t N>
void LoadText(const char* key, const char* defaultValue, char (&field)[N]) {
  GetPrivateProfileString(SettingsSection, key, defaultValue, field, N, SettingsFile);
}

// A text read as "*" was missing: it becomes empty, and so does its key.
template <size_t N>
void LoadListText(const char* key, char (&field)[N]) {
  // An empty default could not be told from a key that is present but empty, hence the asterisk. A
  // stored value of just "*" is cleared too.
  LoadText(key, "*", field);
  if (std::string(field) != "*") return;
  field[0] = '\0';
  // An empty string keeps the key in the file, so the next load finds it; a null pointer would
  // delete the key.
  WritePrivateProfileString(SettingsSection, key, "", SettingsFile);
}

// Reads the user's date and time formats from the system-wide [intl] section. The fallbacks are
// the US ones: month first, a 12-hour clock, "/" and ":".
void LoadIntlSettings() {
  TIntlSettings& intl = Settings.IntlSettings;
  intl.iDate = GetProfileInt("intl", "iDate", 0);
  intl.iTime = GetProfileInt("intl", "iTime", 0);
  GetProfileString("intl", "sDate", "/", intl.sDate, sizeof intl.sDate);
  GetProfileString("intl", "sTime", ":", intl.sTime, sizeof intl.sTime);
  GetProfileString("intl", "s1159", "AM", intl.s1159, sizeof intl.s1159);
  GetProfileString("intl", "s2359", "PM", intl.s2359, sizeof intl.s2359);
}

// Keeps the old file as KOPLMATE.BAK before the upgrade empties it: the batch sections in it
// were written by hand. False when the copy could not be made whole.
bool KeepBackupOfSettings() {
  std::string source = InWindowsDir(SettingsFile);
  std::string backup = InWindowsDir("KOPLMATE.BAK");
  THandle in = InvalidHandle, out = InvalidHandle;
  if (Kernel().Files().FileOpen(source.c_str(), OpenMode::ReadOnly, in) != DosError::None) {
    return false;
  }
  bool whole = Kernel().Files().FileCreate(backup.c_str(), out) == DosError::None;
  int64_t copied = 0;
  whole = whole && Kernel().Files().CopyFileData(in, out, copied) == DosError::None;
  Kernel().Files().FileClose(in);
  // No backup was created, so there is nothing to abandon or close.
  if (out == InvalidHandle) return false;
  if (!whole) {
    Kernel().Files().FileAbandon(out);
    return false;
  }
  // The close counts as part of the copy: if it fails, the caller must not empty the original.
  return Kernel().Files().FileClose(out) == DosError::None;
}

void EmptySettingsFile() {
  THandle handle = InvalidHandle;
  std::string path = InWindowsDir(SettingsFile);
  // If the file cannot be created anew, the old content stays and the save that follows only
  // replaces the option keys in it.
  if (Kernel().Files().FileCreate(path.c_str(), handle) != DosError::None) return;
  Kernel().Files().FileClose(handle);
}

void Upgrade() {
  // LoadFlag left 2 here, and saving that would make the next load ask for the upgrade again.
  Settings.Options.CreateNewDir = 0;
  // Without a whole backup the old file is left in place, so the batch sections in it survive and
  // SaveSettings just sets its keys.
  if (KeepBackupOfSettings()) EmptySettingsFile();
  ShowError("Replacing KOPLMATE.INI with upgraded KOPLMATE.INI - please reset your Options",
            MB_ICONINFORMATION);
  // The second group was not read on this path, so its fields are saved as the record already held
  // them.
  SaveSettings();
}

void LoadSecondGroup(TMissingKeyReports& reports) {
  for (const TFlagKey& flag : SelectionModes) LoadFlag(flag, reports);
  LoadText("Path1", "", Settings.Path1);
  LoadText("Path2", "", Settings.Path2);
  for (const TFlagKey& flag : LaterFlags) LoadFlag(flag, reports);
  LoadListText("ExtString", Settings.Options.ExtString);
  LoadListText("FileString", Settings.Options.FileString);
}

// A key the user adds by hand, so the program never writes it.
void LoadTimeShift() {
  const int16_t hours = GetPrivateProfileInt(SettingsSection, "IgnoreTimeShift", 0, SettingsFile);
  // Out-of-range hours count as 0: -1 gives 0, and so does MaxTimeShiftHours + 1.
  Settings.Options.IgnoreTimeShift = hours >= 0 && hours <= MaxTimeShiftHours ? hours : 0;
}

void AppendValue(TTextBuffer& text, const char* label, int16_t value) {
  text.Append(label);
  // Width 2 pads a single digit, so a 1 after "KoplOnly = " reads "KoplOnly =  1".
  text.AppendInt(value, 2);
}

}  // namespace

bool FileExists(const std::string& path) {
  TSearchRec rec;
  // Attribute 0 asks for ordinary files only, so a folder named KOPLMATE.INI counts as no file.
  return FindFirst(path.c_str(), 0, rec) == DosError::None;
}

void AppendOptionsDump(TTextBuffer& text, bool withIgnoreOptUpd) {
  const TOptions& o = Settings.Options;
  AppendValue(text, "KoplOnly = ", o.KoplOnly);
  AppendValue(text, ";  Add1To2 = ", o.Add1To2);
  AppendValue(text, ";  AddBothWays = ", o.AddBothWays);
  AppendValue(text, ";  CleanUp = ", o.CleanUp);
  AppendValue(text, ";  ConfirmEveryFile = ", o.ConfirmEveryFile);
  AppendValue(text, ";  CreateBackup = ", o.CreateBackup);
  AppendValue(text, ";  CreateNewDir = ", o.CreateNewDir);
  if (withIgnoreOptUpd) AppendValue(text, ";  IgnoreOptUpd = ", o.IgnoreOptUpd);
  AppendValue(text, ";  Incl = ", o.Incl);
  AppendValue(text, ";  Excl = ", o.Excl);
  AppendValue(text, ";  InclFile = ", o.InclFile);
  AppendValue(text, ";  ExclFile = ", o.ExclFile);
  text.Append(";  ExtString = ");
  text.Append(o.ExtString);
  text.Append(";  FileString = ");
  text.Append(o.FileString);
}

void LoadSettings() {
  if (GetWindowsDirectory(Settings.WindowsDir, sizeof Settings.WindowsDir) == 0) {
    ShowError("Could Not Find Windows Directory", MB_ICONEXCLAMATION);
  } else {
    if (FileExists(InWindowsDir("KOPLMA82.INI"))) {
      ShowError("Replacing KOPLMA82.INI with new KOPLMATE.INI - please reset your Options",
                MB_ICONINFORMATION);
      // The older file is not converted: its values are not read, and the new file starts from
      // what the record holds now.
      Erase(InWindowsDir("KOPLMA82.INI").c_str());
      SaveSettings();
    }
    // A new file gets the record's current values, so the reads below find their keys instead of
    // reporting them missing.
    if (!FileExists(InWindowsDir(SettingsFile))) SaveSettings();
    LoadIntlSettings();

    // Tested again after the save above: if there is still no file, it could not be created and
    // every key will be missing.
    TMissingKeyReports reports(!FileExists(InWindowsDir(SettingsFile)));
    bool upgrade = false;
    // LoadFlag stands left of the || so that it runs for every row; the other way round, the flags
    // after an upgrade row would stay unread.
    for (const TFlagKey& flag : FirstGroup) upgrade = LoadFlag(flag, reports) || upgrade;
    if (upgrade) {
      Upgrade();
    } else {
      LoadSecondGroup(reports);
    }
    LoadTimeShift();

    // Changes the record only. The file keeps its UseBorDlg until the next SaveSettings, so the
    // choice returns if BWCC is found at a later start.
    if (Program.BwccFound == 0 && Settings.Options.UseBorDlg != 0) Settings.Options.UseBorDlg = 0;
    // These steps work from the finished record, so they must come after the reads and the BWCC
    // correction.
    CopyDirOptions(Settings.Options, Settings.DirDefaults);
    FillFormsFromOptions(FormUpdate::AllOptions);
    RebuildNameLists();
  }

  if (Program.DebugMode == 1) {
    TTextBuffer dump(1000);
    AppendOptionsDump(dump, true);
    DebugMessage(dump.Text(), "Options From KOPLMATE.INI");
  }
}

void SaveSettings() {
  char windowsDir[80];
  // Only the return value matters here; the profile functions locate the file on their own.
  if (GetWindowsDirectory(windowsDir, sizeof windowsDir) == 0) {
    ShowError("Could Not Find Windows Directory", MB_ICONEXCLAMATION);
    return;
  }
  // One object for the whole save, because the memory of an earlier failure lives in it; a new
  // object for each key would repeat the message.
  TSettingsWrites writes;
  for (size_t i = 0; i < std::size(SavedFlags); ++i) {
    char text[8];
    snprintf(text, sizeof text, "%d", Settings.Options.*SavedFlags[i]);
    writes.Write(SavedFlagKeys[i], text);
  }
  writes.Write("ExtString", Settings.Options.ExtString);
  writes.Write("FileString", Settings.Options.FileString);
}

bool TSettingsWrites::Write(const char* key, const char* value) {
  if (WritePrivateProfileString(SettingsSection, key, value, SettingsFile) != 0) return true;
  if (Quiet) return false;
  ShowError(WriteFailedMessage, MB_ICONEXCLAMATION);
  char windowsDir[80];
  // Goes quiet only when the file is absent. If it exists but refuses writes, each failing key is
  // still reported.
  Quiet = GetWindowsDirectory(windowsDir, sizeof windowsDir) != 0 &&
          !FileExists(std::string(windowsDir) + "\\" + SettingsFile);
  return false;
}
