// KOPLMATE.INI: loading the options record at every pass and saving it as the defaults.
#pragma once

#include <string>

class TTextBuffer;

constexpr const char* SettingsFile = "KOPLMATE.INI";
constexpr const char* SettingsSection = "KOPLMATE";

// Fills the options record and its companions from the settings file, creating, replacing or
// upgrading the file as needed. Problems are shown as message boxes; nothing stops the load.
void LoadSettings();
// Writes the twenty option keys; one message for every key that could not be written,
// and only one in all when no settings file stands to take them (see TSettingsWrites).
void SaveSettings();

// The writes of one save into KOPLMATE.INI. A write that fails shows "Error in writing to
// KOPLMATE.INI - ReSelect Options"; once one failed where no settings file stands (a folder
// or a link in its place, or a Windows directory that takes no new file), the further
// writes of the save would all fail alike, and their failures show nothing more.
class TSettingsWrites {
 public:
  // False when the key could not be written.
  bool Write(const char* key, const char* value);

 private:
  bool Quiet = false;
};

// The record's values as the debug dump shows them: "KoplOnly =  1;  Add1To2 =  0; ...".
void AppendOptionsDump(TTextBuffer& text, bool withIgnoreOptUpd);

// Whether an ordinary file stands at the path, found by a directory search of it.
bool FileExists(const std::string& path);
