// A test prefix with the synchroniser's settings file, KOPLMATE.INI in the Windows
// directory: where it is, what it holds, and a content put in its place.
#pragma once

#include <string>

#include "tests/support/files/testprefix.h"

class TSettingsFilePrefixTest : public TPrefixTest {
 protected:
  std::string IniFile() const { return HostFile('C', "WINDOWS/KOPLMATE.INI"); }
  std::string Ini() const { return ReadHostFile(IniFile()).value_or("<missing>"); }
  void WriteIni(const std::string& content) { WriteHostFile(IniFile(), content); }
};
