// A fixture for the settings: a fresh test prefix, a scripted user, and the process-wide
// state back at its start values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kernel/fileservices.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/settingsfile.h"
#include "tests/support/user/scripteduser.h"

class TSettingsTest : public TSettingsFilePrefixTest {
 protected:
  TSettingsTest() {
    Program = {};
    Settings = {};
  }

  // A key's value through the settings-file services, "<none>" when missing.
  static std::string Value(const char* file, const char* section, const char* key) {
    char buffer[300];
    GetPrivateProfileString(section, key, "<none>", buffer, sizeof buffer, file);
    return buffer;
  }
  static std::string IniValue(const char* key) {
    return Value("KOPLMATE.INI", "KOPLMATE", key);
  }

  // Texts of the message boxes shown, in order.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const TTranscriptEntry& entry : User.Shown("MessageBox")) texts.push_back(entry.Shown.Text);
    return texts;
  }

  TScriptedUser User;
};

// A complete KOPLMATE.INI as SaveSettings writes it, with the built-in defaults.
inline std::string DefaultIni() {
  return "[KOPLMATE]\n"
         "KoplOnly=1\nAdd1To2=0\nAddBothWays=0\nCleanUp=0\nConfirmEveryFile=1\n"
         "CreateBackup=1\nCreateNewDir=0\nSelectSeparate=1\nUseDir1=0\nUseDir1And=0\n"
         "UseSubOnly=0\nUseBatchFile=0\nIgnoreOptUpd=0\nUseBorDlg=0\nIncl=0\nExcl=1\n"
         "InclFile=0\nExclFile=1\nExtString=\nFileString=\n";
}
