// OPTIONS.UPD: the choice between Dir1's file and the directory defaults, and the writer.
#include "sync/settings/diroptions.h"

#include <cstdio>
#include <cstring>

#include "shared/dialogservices.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "sync/settings/options.h"
#include "sync/settings/settingsfile.h"
#include "sync/shell/programstate.h"

namespace {

// Moves the per-directory part of the options record between memory and the option file in Dir1.
// Loading chooses between that file and the directory defaults, notes the choice in
// OptionsFromUpd, rebuilds the name lists and then refills the forms; saving writes the record as
// it stands. Both find the file through Settings.Path1, so that path must be set before either is
// called. One table of keys and members drives reading and writing, which keeps the two in step.
struct TDirFlagKey {
  const char* Key;
  int16_t TOptions::*Field;
};

// The file's integer keys, in the order they are read and written.
const TDirFlagKey DirFlags[] = {
    {"KoplOnly", &TOptions::KoplOnly},       {"Add1To2", &TOptions::Add1To2},
    {"AddBothWays", &TOptions::AddBothWays}, {"CleanUp", &TOptions::CleanUp},
    {"ConfirmEveryFile", &TOptions::ConfirmEveryFile},
    {"CreateBackup", &TOptions::CreateBackup}, {"CreateNewDir", &TOptions::CreateNewDir},
    {"Incl", &TOptions::Incl},               {"Excl", &TOptions::Excl},
    {"InclFile", &TOptions::InclFile},       {"ExclFile", &TOptions::ExclFile},
};

template <size_t N>
void ReadDirText(const std::string& path, const char* key, char (&field)[N],
                 const char* errorText) {
  // An empty list is a legitimate value, so the default "*" is what tells a missing key from one
  // stored empty.
  GetPrivateProfileString(SettingsSection, key, "*", field, N, path.c_str());
  if (strcmp(field, "*") == 0) MessageBox(nullptr, errorText, "Error", MB_ICONEXCLAMATION);
}

void LoadFromFile(const std::string& path) {
  Settings.OptionsFromUpd = 1;
  DebugMessage(path.c_str(), "OPTIONS.UPD Path");
  TTextBuffer errorText(512);
  errorText.Append("There Is An Error In File ");
  errorText.Append(path.c_str());
  errorText.Append(" - Please Reselect And Resave The Options For This File.");

  for (const TDirFlagKey& flag : DirFlags) {
    int16_t& field = Settings.Options.*flag.Field;
    // The flags are 0 or 1, so the default 2 can only mean that the key is missing; each missing
    // key brings its own message, and the 2 stays in the record.
    field = GetPrivateProfileInt(SettingsSection, flag.Key, 2, path.c_str());
    if (field == 2) MessageBox(nullptr, errorText.Text(), "Error", MB_ICONEXCLAMATION);
  }
  ReadDirText(path, "ExtString", Settings.Options.ExtString, errorText.Text());
  ReadDirText(path, "FileString", Settings.Options.FileString, errorText.Text());
  // The lists are split from the two texts, so this has to follow both reads.
  RebuildNameLists();

  if (Program.DebugMode == 1) {
    TTextBuffer dump(1000);
    AppendOptionsDump(dump, false);
    DebugMessage(dump.Text(), "Options From OPTIONS.UPD");
  }
}

}  // namespace

std::string DirOptionsPath(const char* dir1) {
  std::string path(dir1);
  // Up to three characters is a drive: "C:\" already ends in its backslash and gives
  // C:\OPTIONS.UPD. Anything longer is a directory that needs one added.
  if (path.size() > 3) path += "\\";
  return path + "OPTIONS.UPD";
}

void LoadDirOptions() {
  std::string path = DirOptionsPath(Settings.Path1);
  if (Settings.Options.IgnoreOptUpd == 0 && FileExists(path)) {
    LoadFromFile(path);
  } else {
    Settings.OptionsFromUpd = 0;
    DebugMessage("No OPTIONS.UPD File", "Debug Info");
    CopyDirOptions(Settings.DirDefaults, Settings.Options);
    RebuildNameLists();
  }
  // Last on both branches, so the forms show whichever values were chosen.
  FillFormsFromOptions(FormUpdate::PerDirectoryOnly);
}

void SaveDirOptions() {
  TTextBuffer notice(250);
  notice.Append("Current Options Have Been Set In File OPTIONS.UPD In Directory ");
  notice.Append(Settings.Path1);
  notice.Append(".  ");
  notice.Append("  Koplr Will Now Use These Settings Whenever This Disk's Dir1 Is ");
  notice.Append(Settings.Path1);
  notice.Append(".");
  MessageBox(nullptr, notice.Text(), "Creating/Updating OPTIONS.UPD", MB_ICONINFORMATION);

  std::string path = DirOptionsPath(Settings.Path1);
  DebugMessage(path.c_str(), "APath");
  auto write = [&path](const char* key, const char* value) {
    // A failed key is reported and the remaining keys are still written.
    if (WritePrivateProfileString(SettingsSection, key, value, path.c_str()) == 0) {
      MessageBox(nullptr, "Error in writing to OPTIONS.UPD - ReSelect Options", "Error",
                 MB_ICONEXCLAMATION);
    }
  };
  for (const TDirFlagKey& flag : DirFlags) {
    char text[8];
    // The longest 16-bit value, -32768, takes 7 characters with its terminator.
    snprintf(text, sizeof text, "%d", Settings.Options.*flag.Field);
    write(flag.Key, text);
  }
  write("ExtString", Settings.Options.ExtString);
  write("FileString", Settings.Options.FileString);
}
