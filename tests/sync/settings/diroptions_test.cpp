// OPTIONS.UPD: its path, reading it or the directory defaults, and writing it.
#include "sync/settings/diroptions.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files/faultyfiles.h"
#include "tests/sync/settings/settingstest.h"

namespace {

// The order matters: UpdText pairs these names with its values by position, and the save test
// expects the file to list them in this sequence.
const char* const UpdKeys[] = {"KoplOnly", "Add1To2", "AddBothWays", "CleanUp",
                               "ConfirmEveryFile", "CreateBackup", "CreateNewDir", "Incl",
                               "Excl", "InclFile", "ExclFile", "ExtString", "FileString"};

// Builds the text of an options file. The values must stay in step with UpdKeys, one for each key.
// Naming a key in skip leaves out that line alone, which is how the tests get a damaged file.
std::string UpdText(const std::string& skip = "") {
  const char* values[] = {"0", "0", "0", "1", "0", "0", "1", "1", "0", "0", "1", "TXT,DOC", "A.B"};
  std::string text = "[KOPLMATE]\n";
  for (size_t i = 0; i < std::size(UpdKeys); ++i) {
    if (skip != UpdKeys[i]) text += std::string(UpdKeys[i]) + "=" + values[i] + "\n";
  }
  return text;
}

class SettingsDirOptionsTest : public TSettingsTest {
 protected:
  // Path1 is in lower case while the directory is made as WORK. The messages repeat the path as
  // Path1 spells it, so the expected texts use the lower-case form.
  SettingsDirOptionsTest() {
    MapDrive('A');
    MakeHostDir(HostFile('A', "WORK"));
    CopyText(Settings.Path1, "a:\\work");
  }
  std::string UpdFile() const { return HostFile('A', "WORK/OPTIONS.UPD"); }
  std::string ErrorText() const {
    return "There Is An Error In File a:\\work\\OPTIONS.UPD - Please Reselect And Resave The "
           "Options For This File.";
  }
};

// Without a backslash, "A:" stays relative to the current directory of drive A, and "A:\" already
// ends in one. Longer paths get a separator before the file name.
TEST_F(SettingsDirOptionsTest, PathGetsABackslashOnlyAfterMoreThanThreeCharacters) {
  const char* rows[][2] = {{"A:", "A:OPTIONS.UPD"},
                           {"A:\\", "A:\\OPTIONS.UPD"},
                           {"C:\\WORK", "C:\\WORK\\OPTIONS.UPD"}};
  for (const auto& row : rows) EXPECT_EQ(DirOptionsPath(row[0]), row[1]) << row[0];
}

// SelectSeparate is not among the keys of the file, so the value set beforehand must survive the
// load. "TXT,DOC" is also cut into two list entries, and the form copies must match the loaded
// options.
TEST_F(SettingsDirOptionsTest, AFileReplacesThePerDirectoryValues) {
  WriteHostFile(UpdFile(), UpdText());
  Settings.Options.SelectSeparate = 1;
  LoadDirOptions();
  EXPECT_TRUE(User.Transcript().empty()) << User.TranscriptText();
  EXPECT_EQ(Settings.OptionsFromUpd, 1);
  EXPECT_EQ(Settings.Options.CleanUp, 1);
  EXPECT_EQ(Settings.Options.KoplOnly, 0);
  EXPECT_EQ(Settings.Options.CreateNewDir, 1);
  EXPECT_EQ(Settings.Options.SelectSeparate, 1);
  EXPECT_EQ(Settings.ExtCount, 2);
  EXPECT_STREQ(Settings.ExtList[1], "DOC");
  EXPECT_EQ(Settings.FileCount, 1);
  EXPECT_EQ(Settings.OptionsForm.CleanUp, 1);
  EXPECT_EQ(Settings.IncludeForm.Incl, 1);
}

// The missing text is replaced by "*", which then goes through list parsing like any other value
// and becomes a single entry. One missing key gives one message.
TEST_F(SettingsDirOptionsTest, MissingExtStringGivesOneMessageAndAnEntryThatMatchesNothing) {
  WriteHostFile(UpdFile(), UpdText("ExtString"));
  User.OnMessageBox("Error", ErrorText().c_str()).Press(IDOK);
  LoadDirOptions();
  EXPECT_EQ(BoxTexts().size(), 1u);
  EXPECT_STREQ(Settings.Options.ExtString, "*");
  EXPECT_EQ(Settings.ExtCount, 1);
  EXPECT_STREQ(Settings.ExtList[0], "*");
}

// A flag that was read is 0 or 1, so the 2 marks Excl as not found and stays in the options after
// the message.
TEST_F(SettingsDirOptionsTest, MissingFlagKeepsTwoAndIsReported) {
  WriteHostFile(UpdFile(), UpdText("Excl"));
  User.OnMessageBox("Error", ErrorText().c_str()).Press(IDOK);
  LoadDirOptions();
  EXPECT_EQ(Settings.Options.Excl, 2);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONEXCLAMATION);
}

// Three loads in a row: the file is present but ignored, then read, then absent in another
// directory. CleanUp goes 0, 1, 0, so the last step shows that values from the previous
// directory's file do not linger.
TEST_F(SettingsDirOptionsTest, IgnoreOptUpdAndAMissingFileTakeTheDirectoryDefaults) {
  WriteHostFile(UpdFile(), UpdText());
  Settings.DirDefaults.CleanUp = 0;
  Settings.DirDefaults.KoplOnly = 1;
  Settings.Options.IgnoreOptUpd = 1;
  Settings.OptionsForm.IgnoreOptUpd = 1;
  LoadDirOptions();
  EXPECT_EQ(Settings.OptionsFromUpd, 0);
  EXPECT_EQ(Settings.Options.CleanUp, 0);
  EXPECT_EQ(Settings.Options.KoplOnly, 1);
  EXPECT_EQ(Settings.OptionsForm.IgnoreOptUpd, 1);

  Settings.Options.IgnoreOptUpd = 0;
  LoadDirOptions();
  EXPECT_EQ(Settings.Options.CleanUp, 1);
  MakeHostDir(HostFile('A', "OTHER"));
  CopyText(Settings.Path1, "a:\\other");
  LoadDirOptions();
  EXPECT_EQ(Settings.OptionsFromUpd, 0);
  EXPECT_EQ(Settings.Options.CleanUp, 0);
}

// Each drive keeps its own current directory. Moving to C: afterwards leaves A: at \work, so
// "a:OPTIONS.UPD" still finds the file while another drive is current.
TEST_F(SettingsDirOptionsTest, DriveOnlyDir1ReadsTheFileOfThatDrivesCurrentDirectory) {
  WriteHostFile(UpdFile(), UpdText());
  ASSERT_EQ(ChDir("a:\\work"), DosError::None);
  ASSERT_EQ(ChDir("c:\\"), DosError::None);
  CopyText(Settings.Path1, "a:");
  LoadDirOptions();
  EXPECT_EQ(Settings.OptionsFromUpd, 1);
  EXPECT_EQ(Settings.Options.CleanUp, 1);
}

// The first load finds no file and says so; the second shows the path and then the values.
TEST_F(SettingsDirOptionsTest, DebugModeShowsWhereTheValuesCameFrom) {
  Program.DebugMode = 1;
  User.OnMessageBox("Debug Info", "No OPTIONS.UPD File").Press(IDOK);
  LoadDirOptions();
  WriteHostFile(UpdFile(), UpdText());
  User.OnMessageBox("OPTIONS.UPD Path", "a:\\work\\OPTIONS.UPD").Press(IDOK);
  User.OnMessageBox("Options From OPTIONS.UPD").Press(IDOK);
  LoadDirOptions();
  std::string dump = User.Shown("MessageBox").back().Shown.Text;
  EXPECT_EQ(dump.find("IgnoreOptUpd"), std::string::npos);
  // Searching backwards from position 0 can match only at the start, so this tests that the dump
  // begins with these four values.
  EXPECT_EQ(dump.rfind("KoplOnly =  0;  Add1To2 =  0;  AddBothWays =  0;  CleanUp =  1;", 0), 0u);
}

// The notice names the directory as Path1 spells it.
TEST_F(SettingsDirOptionsTest, SaveWritesTheThirteenKeysInOrderAfterTheNotice) {
  Settings.Options.CleanUp = 1;
  CopyText(Settings.Options.ExtString, "BAK");
  User.OnMessageBox("Creating/Updating OPTIONS.UPD").Press(IDOK);
  SaveDirOptions();
  EXPECT_EQ(BoxTexts()[0],
            "Current Options Have Been Set In File OPTIONS.UPD In Directory a:\\work.    Koplr "
            "Will Now Use These Settings Whenever This Disk's Dir1 Is a:\\work.");
  std::string text = ReadHostFile(UpdFile()).value_or("");
  size_t at = 0;
  // Each search starts where the previous key was found, so a key out of order is missed. The "="
  // keeps Incl from matching InclFile.
  for (const char* key : UpdKeys) {
    size_t next = text.find(std::string(key) + "=", at);
    ASSERT_NE(next, std::string::npos) << key;
    at = next;
  }
  EXPECT_EQ(Value("a:\\work\\OPTIONS.UPD", "KOPLMATE", "CleanUp"), "1");
  EXPECT_EQ(Value("a:\\work\\OPTIONS.UPD", "KOPLMATE", "ExtString"), "BAK");
}

// A failed write does not stop the others: each of the thirteen keys reports its own error, which
// with the notice makes 14 boxes.
TEST_F(SettingsDirOptionsTest, SaveToAWriteProtectedDiskGivesTheNoticeThenThirteenMessages) {
  TFaultyFileServices faulty(Services());
  faulty.WriteProtect('A');
  std::optional<TKernel> previous = SetKernel(faulty);
  User.OnMessageBox("Creating/Updating OPTIONS.UPD").Press(IDOK);
  User.OnMessageBox("Error", "Error in writing to OPTIONS.UPD - ReSelect Options")
      .Always()
      .Press(IDOK);
  SaveDirOptions();
  // The old kernel is put back before the first ASSERT, which could leave the test while faulty, a
  // local object, was still installed.
  SetKernel(previous);
  ASSERT_EQ(BoxTexts().size(), 14u);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Caption, "Creating/Updating OPTIONS.UPD");
  EXPECT_FALSE(HostExists(UpdFile()));
}

}  // namespace
