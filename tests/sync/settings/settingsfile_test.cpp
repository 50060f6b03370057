// LoadSettings and SaveSettings on KOPLMATE.INI: first start, the older release's file, the
// upgrade, missing keys, bad values and failed writes.
#include "sync/settings/settingsfile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "kernel/codepage.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/sync/settings/settingstest.h"

namespace {

// The two texts tell the directions apart: Reselect comes from a load that misses a key,
// WriteFailed from a write that did not reach the file. Several tests compare whole lists of them,
// so both the number and the order of the messages count.
constexpr const char* Reselect = "Error in KOPLMATE.INI - ReSelect Options";
constexpr const char* WriteFailed = "Error in writing to KOPLMATE.INI - ReSelect Options";

class SettingsLoadSettingsTest : public TSettingsTest {};

TEST_F(SettingsLoadSettingsTest, FirstStartWritesTheDefaultsAndReadsThemBackSilently) {
  LoadSettings();
  // No answer is scripted and no file exists yet, so writing the defaults and reading them back
  // must both succeed without a box.
  EXPECT_TRUE(User.Transcript().empty()) << User.TranscriptText();
  const char* keys[] = {"KoplOnly", "ConfirmEveryFile", "CreateBackup", "SelectSeparate",
                        "Excl", "ExclFile", "CreateNewDir", "UseBatchFile"};
  const char* values[] = {"1", "1", "1", "1", "1", "1", "0", "0"};
  for (size_t i = 0; i < std::size(keys); ++i) {
    EXPECT_EQ(IniValue(keys[i]), values[i]) << keys[i];
  }
  EXPECT_EQ(IniValue("ExtString"), "");
  EXPECT_STREQ(Settings.WindowsDir, "C:\\WINDOWS");
  EXPECT_EQ(Settings.Options.KoplOnly, 1);
  EXPECT_EQ(Settings.Options.SelectSeparate, 1);
  EXPECT_EQ(Settings.ExtCount, 0);
  EXPECT_EQ(Settings.DirDefaults.CreateBackup, 1);
  EXPECT_EQ(Settings.OptionsForm.ConfirmEveryFile, 1);
}

TEST_F(SettingsLoadSettingsTest, OlderReleasesFileIsReplacedOnce) {
  WriteHostFile(HostFile('C', "WINDOWS/KOPLMA82.INI"), "[KOPLMATE]\nKoplOnly=0\n");
  User.OnMessageBox("Error",
                    "Replacing KOPLMA82.INI with new KOPLMATE.INI - please reset your Options")
      .Press(IDOK);
  LoadSettings();
  // The old release's file is removed, and its KoplOnly=0 is not carried over: the new file has
  // the default 1.
  EXPECT_FALSE(HostExists(HostFile('C', "WINDOWS/KOPLMA82.INI")));
  EXPECT_EQ(IniValue("KoplOnly"), "1");
  ASSERT_EQ(User.Shown("MessageBox").size(), 1u);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONINFORMATION);

  // The older file is gone and the new one is complete, so the second load finds nothing to
  // replace and the count stays at 1.
  LoadSettings();
  EXPECT_EQ(User.Shown("MessageBox").size(), 1u) << User.TranscriptText();
}

TEST_F(SettingsLoadSettingsTest, UpgradeKeepsTheFirstGroupAndSavesTheOldFileAsBak) {
  // The file has KoplOnly to CreateBackup but none of the keys from CreateNewDir on. The comment
  // line, the paths, LastBatch and the batch are there to show what an upgrade does not carry
  // over.
  const std::string old =
      "; written by hand\n[KOPLMATE]\nKoplOnly=0\nAdd1To2=1\nAddBothWays=0\nCleanUp=0\n"
      "ConfirmEveryFile=0\nCreateBackup=0\nPath1=c:\\work\nPath2=a:\\work\nLastBatch=2\n"
      "[Batch1]\nDescription=Papers\nDirPair1=c:\\papers a:\\papers\n";
  WriteIni(old);
  User.OnMessageBox("Error",
                    "Replacing KOPLMATE.INI with upgraded KOPLMATE.INI - please reset your Options")
      .Press(IDOK);
  LoadSettings();

  // The backup is compared with the whole old text, so it must keep the hand-written comment and
  // the batch too.
  EXPECT_EQ(ReadHostFile(HostFile('C', "WINDOWS/KOPLMATE.BAK")), old);
  EXPECT_EQ(IniValue("KoplOnly"), "0");
  EXPECT_EQ(IniValue("Add1To2"), "1");
  EXPECT_EQ(IniValue("ConfirmEveryFile"), "0");
  // Keys the old file lacked get their defaults, 0 for CreateNewDir and 1 for SelectSeparate,
  // while the three values above came from the old file.
  EXPECT_EQ(IniValue("CreateNewDir"), "0");
  EXPECT_EQ(IniValue("SelectSeparate"), "1");
  // Paths, LastBatch and batch sections do not pass into the upgraded file; after an upgrade they
  // stand only in KOPLMATE.BAK.
  EXPECT_EQ(IniValue("Path1"), "<none>");
  EXPECT_EQ(IniValue("LastBatch"), "<none>");
  EXPECT_EQ(Value("KOPLMATE.INI", "Batch1", "DirPair1"), "<none>");
  EXPECT_EQ(Ini().find("written by hand"), std::string::npos);
  EXPECT_EQ(Settings.Options.CreateNewDir, 0);
  EXPECT_EQ(Settings.Options.Add1To2, 1);
}

TEST_F(SettingsLoadSettingsTest, UpgradeReplacesAnOlderBak) {
  // A backup from an earlier upgrade must give way, or the file being replaced now would be lost.
  WriteHostFile(HostFile('C', "WINDOWS/KOPLMATE.BAK"), "stale");
  const std::string old =
      "[KOPLMATE]\nKoplOnly=1\nAdd1To2=0\nAddBothWays=0\nCleanUp=0\nConfirmEveryFile=1\n"
      "CreateBackup=1\n";
  WriteIni(old);
  User.OnMessageBox("Error", "Replacing KOPLMATE.INI", TMatch::Substring).Press(IDOK);
  LoadSettings();
  EXPECT_EQ(ReadHostFile(HostFile('C', "WINDOWS/KOPLMATE.BAK")), old);
}

TEST_F(SettingsLoadSettingsTest, MissingKoplOnlyIsReportedAtEveryLoadAndSavedAsTwo) {
  std::string ini = DefaultIni();
  // The 11 characters are the ten of "KoplOnly=1" and the line break, so no empty line stays
  // behind.
  ini.erase(ini.find("KoplOnly=1\n"), 11);
  WriteIni(ini);
  // One answer for each of the two loads. The first load does not write the key back, so the
  // second reports it again.
  User.OnMessageBox("Error", Reselect).Press(IDOK);
  User.OnMessageBox("Error", Reselect).Press(IDOK);
  LoadSettings();
  // A missing KoplOnly becomes 2, neither off nor on, and the save below writes that 2 as it
  // stands.
  EXPECT_EQ(Settings.Options.KoplOnly, 2);
  LoadSettings();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(2, Reselect));
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONEXCLAMATION);
  SaveSettings();
  EXPECT_EQ(IniValue("KoplOnly"), "2");
}

// One row per key that a load fills in without a message. The pointer to member lets one loop set
// and read a different TOptions field for each key.
struct TWriteBackRow {
  const char* Key;
  const char* Written;
  int16_t TOptions::*Field;
  int16_t Value;
};

TEST_F(SettingsLoadSettingsTest, MissingKeysOfTheSecondGroupAreWrittenBack) {
  const TWriteBackRow rows[] = {
      {"CleanUp", "0", &TOptions::CleanUp, 0},
      {"UseSubOnly", "0", &TOptions::UseSubOnly, 0},
      {"IgnoreOptUpd", "0", &TOptions::IgnoreOptUpd, 0},
      {"UseBorDlg", "0", &TOptions::UseBorDlg, 0},
      {"Incl", "0", &TOptions::Incl, 0},
      {"Excl", "1", &TOptions::Excl, 1},
      {"InclFile", "0", &TOptions::InclFile, 0},
      {"ExclFile", "1", &TOptions::ExclFile, 1},
  };
  for (const TWriteBackRow& row : rows) {
    SCOPED_TRACE(row.Key);
    std::string ini = DefaultIni();
    std::string line = std::string(row.Key) + "=" + row.Written + "\n";
    // Searching with the line break in front makes the match start at a line's beginning; the + 1
    // then leaves that break in place as the end of the line before.
    ini.erase(ini.find("\n" + line) + 1, line.size());
    WriteIni(ini);
    // 7 is neither default, so the field can match only if the load has overwritten it.
    Settings.Options.*row.Field = 7;
    LoadSettings();
    EXPECT_EQ(Settings.Options.*row.Field, row.Value);
    EXPECT_EQ(IniValue(row.Key), row.Written);
  }
  EXPECT_TRUE(User.Transcript().empty()) << User.TranscriptText();
}

TEST_F(SettingsLoadSettingsTest, MissingListTextsBecomeEmptyAndAreWrittenBack) {
  std::string ini = DefaultIni();
  // ExtString and FileString are the last two lines of the default file, so erasing from the first
  // to the end removes both.
  ini.erase(ini.find("ExtString="));
  WriteIni(ini);
  LoadSettings();
  EXPECT_STREQ(Settings.Options.ExtString, "");
  EXPECT_STREQ(Settings.Options.FileString, "");
  EXPECT_EQ(IniValue("ExtString"), "");
  EXPECT_EQ(IniValue("FileString"), "");
  EXPECT_EQ(Settings.ExtCount, 0);
}

TEST_F(SettingsLoadSettingsTest, BadValuesAreTakenAsTheyStand) {
  std::string ini = DefaultIni();
  // Replaces the value of a key that must already be in the text. The search hits the line break
  // before the key, so the value starts key.size() + 2 further on, past the break, the key and the
  // equals sign. For an empty value such as ExtString's the replaced length is 0, which makes it
  // an insertion.
  auto set = [&ini](const std::string& key, const std::string& value) {
    size_t at = ini.find("\n" + key + "=") + key.size() + 2;
    ini.replace(at, ini.find('\n', at) - at, value);
  };
  set("CleanUp", "yes");       // not a number: 0, no message
  set("AddBothWays", "1");     // two file update modes on
  set("CreateBackup", "5");    // any other number stands
  set("ExtString", ",,,");
  set("FileString", std::string(300, 'F'));
  WriteIni(ini);
  LoadSettings();
  EXPECT_TRUE(User.Transcript().empty()) << User.TranscriptText();
  EXPECT_EQ(Settings.Options.CleanUp, 0);
  EXPECT_EQ(Settings.Options.KoplOnly, 1);
  EXPECT_EQ(Settings.Options.AddBothWays, 1);
  EXPECT_EQ(Settings.Options.CreateBackup, 5);
  // Three commas separate four entries, and the empty ones count: ",,," gives 4, while an empty
  // text gives 0.
  EXPECT_EQ(Settings.ExtCount, 4);
  // FileString holds 255 characters, so 45 of the 300 written are dropped without a message.
  EXPECT_EQ(std::string(Settings.Options.FileString), std::string(255, 'F'));
  // The save writes the odd value back unchanged instead of turning it into 0 or 1.
  SaveSettings();
  EXPECT_EQ(IniValue("CreateBackup"), "5");
}

// IgnoreTimeShift is the user's own key: read when present, silently 0 when missing or
// outside 0 to 24, and never written, so a save leaves the file as it was.
struct TTimeShiftRow {
  const char* Line;  // nullptr: no such key
  int16_t Hours;
};

TEST_F(SettingsLoadSettingsTest, IgnoreTimeShiftIsReadWithinItsRangeAndNeverWritten) {
  const TTimeShiftRow rows[] = {
      {nullptr, 0},
      {"IgnoreTimeShift=0", 0},
      {"IgnoreTimeShift=1", 1},
      {"ignoretimeshift = 2", 2},
      {"IgnoreTimeShift='6'", 6},
      {"IgnoreTimeShift=24", 24},
      {"IgnoreTimeShift=25", 0},
      {"IgnoreTimeShift=-1", 0},
      {"IgnoreTimeShift=-25", 0},
      {"IgnoreTimeShift=one", 0},
      {"IgnoreTimeShift=", 0},
  };
  for (const TTimeShiftRow& row : rows) {
    const std::string label = row.Line != nullptr ? row.Line : "<missing>";
    Settings = {};
    Settings.Options.IgnoreTimeShift = 7;  // what an earlier load left
    const std::string ini = DefaultIni() + (row.Line != nullptr ? std::string(row.Line) + "\n" : "");
    WriteIni(ini);
    // Each row has its own scripted user, so its transcript holds only the boxes of that row's
    // load.
    TScriptedUser user;
    LoadSettings();
    EXPECT_TRUE(user.Transcript().empty()) << label << user.TranscriptText();
    // A value out of range becomes 0 and is not cut to the nearest limit: 24 stands, 25 gives 0.
    // The name matches in any case, spaces around the equals sign do not matter, and quotes around
    // the number are dropped.
    EXPECT_EQ(Settings.Options.IgnoreTimeShift, row.Hours) << label;
    SaveSettings();
    // The whole file is compared, so the user's own spelling of the line, spaces and quotes
    // included, has to survive the save.
    EXPECT_EQ(Ini(), ini) << label;
  }
  // The first start writes the defaults, and no IgnoreTimeShift among them.
  unlink(IniFile().c_str());
  LoadSettings();
  // The file was removed just above, so this one consists of what the load itself wrote.
  EXPECT_EQ(IniValue("IgnoreTimeShift"), "<none>");
  EXPECT_EQ(Settings.Options.IgnoreTimeShift, 0);
}

TEST_F(SettingsLoadSettingsTest, ExtStringIsCutAt210Characters) {
  std::string ini = DefaultIni();
  // "ExtString=" and its line break are 11 characters; the replacement puts 400 letters between
  // them.
  ini.replace(ini.find("ExtString=\n"), 11, "ExtString=" + std::string(400, 'x') + "\n");
  WriteIni(ini);
  LoadSettings();
  // ExtString keeps 210 characters, fewer than the 255 of FileString.
  EXPECT_EQ(std::string(Settings.Options.ExtString).size(), 210u);
}

TEST_F(SettingsLoadSettingsTest, BorlandLookWithoutTheLibraryIsPlainAndTheFileKeepsIt) {
  std::string ini = DefaultIni();
  ini.replace(ini.find("UseBorDlg=0"), 11, "UseBorDlg=1");
  WriteIni(ini);
  LoadSettings();
  // Only the value in memory is turned off. The file keeps its 1, so the choice comes back once
  // the library is found, as the second load shows.
  EXPECT_EQ(Settings.Options.UseBorDlg, 0);
  EXPECT_EQ(CurrentLook(), TLook::Plain);
  EXPECT_EQ(IniValue("UseBorDlg"), "1");

  Program.BwccFound = 1;
  LoadSettings();
  EXPECT_EQ(Settings.Options.UseBorDlg, 1);
  EXPECT_EQ(CurrentLook(), TLook::Borland);
}

TEST_F(SettingsLoadSettingsTest, IntlSectionGivesTheDateFormatAndDefaultsWhenMissing) {
  // This load runs before the test writes WIN.INI, so the values checked next are the defaults for
  // a missing [intl] section.
  LoadSettings();
  EXPECT_EQ(Settings.IntlSettings.iDate, 0);
  EXPECT_STREQ(Settings.IntlSettings.sDate, "/");
  EXPECT_STREQ(Settings.IntlSettings.s2359, "PM");

  WriteHostFile(HostFile('C', "WINDOWS/WIN.INI"),
                "[intl]\niDate=2\niTime=1\nsDate=-\nsTime=.\ns1159=vorm.\ns2359=nachm.\n");
  LoadSettings();
  EXPECT_EQ(Settings.IntlSettings.iDate, 2);
  EXPECT_EQ(Settings.IntlSettings.iTime, 1);
  EXPECT_STREQ(Settings.IntlSettings.sDate, "-");
  EXPECT_STREQ(Settings.IntlSettings.sTime, ".");
  EXPECT_STREQ(Settings.IntlSettings.s1159, "vorm.");
  // The field holds five characters: "vorm." fits whole, while "nachm." has six and loses its full
  // stop.
  EXPECT_STREQ(Settings.IntlSettings.s2359, "nachm");
}

TEST_F(SettingsLoadSettingsTest, PathsComeFromTheirKeys) {
  WriteIni(DefaultIni() + "Path1=c:\\work\nPath2=" + std::string(100, 'p') + "\n");
  LoadSettings();
  EXPECT_STREQ(Settings.Path1, "c:\\work");
  // A path keeps at most 79 characters, so 21 of the 100 letters are dropped.
  EXPECT_EQ(std::string(Settings.Path2), std::string(79, 'p'));
}

// A settings file written in UTF-8 by an editor of this system and one written in
// Windows-1252 load the same letters; saving the options keeps each file in its form
// and the lines it does not change as they were.
TEST_F(SettingsLoadSettingsTest, Utf8AndWindows1252FilesLoadTheSameLettersAndKeepTheirForm) {
  struct TRow {
    bool Utf8;
    std::string UUmlaut, AUmlaut;  // the file's bytes for the capital letters
  } rows[] = {{true, "\xC3\x9C", "\xC3\x84"}, {false, "\xDC", "\xC4"}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Utf8 ? "UTF-8" : "Windows-1252");
    Settings = {};
    std::string ini = DefaultIni();
    // "FileString=" and its line break are 12 characters, replaced by the same key with two names,
    // the first starting with an umlaut.
    ini.replace(ini.find("FileString=\n"), 12, "FileString=" + row.AUmlaut + "RGER.TXT,X\n");
    const std::string kept = "Path1=c:\\" + row.UUmlaut + "bung\n[Batch1]\nDirPair1=c:\\" +
                             row.UUmlaut + "bung a:\\" + row.UUmlaut + "bung\n";
    WriteIni(ini + kept);
    LoadSettings();
    // Loaded text is in Windows-1252 whichever form the file has, so both rows expect the single
    // byte DC. The literal is split because a hex escape would otherwise take the following "b" as
    // another digit.
    EXPECT_STREQ(Settings.Path1, "c:\\\xDC" "bung");
    EXPECT_EQ(Settings.FileCount, 2);
    EXPECT_STREQ(Settings.FileList[0], "\xC4RGER.TXT");
    Settings.Options.CreateBackup = 0;
    SaveSettings();
    // In the Windows-1252 row the byte DC stands before a plain "b", which is not valid UTF-8, so
    // this check tells the two forms apart after the save.
    EXPECT_EQ(IsValidUtf8(Ini()), row.Utf8);
    // The path and the batch section must be found byte for byte; the save changed CreateBackup
    // alone.
    EXPECT_NE(Ini().find(kept), std::string::npos) << Ini();
    EXPECT_EQ(IniValue("CreateBackup"), "0");
    EXPECT_EQ(Value("KOPLMATE.INI", "Batch1", "DirPair1"), "c:\\\xDC" "bung a:\\\xDC" "bung");
  }
  EXPECT_TRUE(User.Transcript().empty()) << User.TranscriptText();
}

TEST_F(SettingsLoadSettingsTest, DebugDumpShowsEachValueInTwoColumns) {
  Program.DebugMode = 1;
  // The box is matched by its caption; the long text is compared afterwards from the transcript.
  User.OnMessageBox("Options From KOPLMATE.INI").Press(IDOK);
  LoadSettings();
  ASSERT_EQ(User.Shown("MessageBox").size(), 1u);
  // The dump covers part of the options: SelectSeparate, UseDir1, UseDir1And, UseSubOnly,
  // UseBatchFile and UseBorDlg are not in it. A new entry changes this exact text.
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Text,
            "KoplOnly =  1;  Add1To2 =  0;  AddBothWays =  0;  CleanUp =  0;  "
            "ConfirmEveryFile =  1;  CreateBackup =  1;  CreateNewDir =  0;  IgnoreOptUpd =  0;  "
            "Incl =  0;  Excl =  1;  InclFile =  0;  ExclFile =  1;  ExtString = ;  "
            "FileString = ");
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_OK | MB_ICONINFORMATION);
}

// Services whose Windows directory cannot be found.
class TNoWindowsDir : public TFaultyFileServices {
 public:
  using TFaultyFileServices::TFaultyFileServices;
  // Returns 0 for "not found" and leaves an empty string, writing to the buffer only if it has
  // room for the terminator.
  uint16_t GetWindowsDirectory(char* buffer, uint16_t size) override {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
};

TEST_F(SettingsLoadSettingsTest, NoWindowsDirectoryIsReportedAndTheRecordStays) {
  TNoWindowsDir services(Services());
  // The replacement services live on this test's stack, so the previous ones go back before the
  // function ends.
  std::optional<TKernel> previous = SetKernel(services);
  // 0 differs from the default 1, so a load that filled in defaults in spite of the error would be
  // noticed.
  Settings.Options.KoplOnly = 0;
  // One answer is for the load and one for the save; each reports the missing directory by itself.
  User.OnMessageBox("Error", "Could Not Find Windows Directory").Press(IDOK);
  User.OnMessageBox("Error", "Could Not Find Windows Directory").Press(IDOK);
  LoadSettings();
  SaveSettings();
  SetKernel(previous);
  EXPECT_EQ(Settings.Options.KoplOnly, 0);
  EXPECT_FALSE(HostExists(IniFile()));
}

TEST_F(SettingsLoadSettingsTest, ReadOnlySettingsFileGivesOneMessagePerKeyAndKeepsTheFile) {
  WriteHostFile(IniFile(), DefaultIni(), 0444);
  User.OnMessageBox("Error", WriteFailed).Always().Press(IDOK);
  LoadSettings();
  SaveSettings();
  // The file is complete, so the load writes nothing and shows nothing. The save then tries each
  // of the 20 keys and reports each failure.
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(20, WriteFailed));
  EXPECT_EQ(Ini(), DefaultIni());
}

// Something else than a file in the place of KOPLMATE.INI takes no key and gives none: each
// save and the load's reading show their message once, the load goes its way as for a file
// without keys (the upgrade included), and what stands there is left as it is.
TEST_F(SettingsLoadSettingsTest, NoFileInPlaceOfTheSettingsFileGivesOneMessagePerSaveAndRead) {
  const std::string upgraded =
      "Replacing KOPLMATE.INI with upgraded KOPLMATE.INI - please reset your Options";
  const std::string elsewhere = Root() + "/elsewhere.ini";
  struct TRow {
    const char* What;
    // Make puts the object in the place of the settings file, and Check shows that it, or what its
    // link points to, is as it was.
    std::function<void()> Make;
    std::function<void()> Check;
  } rows[] = {
      {"a folder", [&] { MakeHostDir(IniFile() + "/inside"); },
       [&] { EXPECT_EQ(HostNames(IniFile()), (std::vector<std::string>{"inside"})); }},
      {"a link to a settings file",
       [&] {
         WriteHostFile(elsewhere, DefaultIni());
         ASSERT_EQ(symlink(elsewhere.c_str(), IniFile().c_str()), 0);
       },
       [&] { EXPECT_EQ(ReadHostFile(elsewhere), DefaultIni()); }},
      {"a link that leads nowhere",
       [&] { ASSERT_EQ(symlink(elsewhere.c_str(), IniFile().c_str()), 0); },
       [&] { EXPECT_FALSE(HostExists(elsewhere)); }},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.What);
    // The fixture clears these once per test, so each row has to do it again.
    Program = {};
    Settings = {};
    TScriptedUser user;
    std::error_code ignored;
    // remove_all takes away a filled folder; of a link it removes the link and not its target,
    // which is why the target is removed separately. The error code keeps a missing path from
    // throwing.
    std::filesystem::remove_all(IniFile(), ignored);
    std::filesystem::remove(elsewhere, ignored);
    row.Make();
    user.OnMessageBox("Error").Always().Press(IDOK);
    LoadSettings();
    SaveSettings();
    std::vector<std::string> texts;
    for (const TTranscriptEntry& entry : user.Shown("MessageBox")) {
      texts.push_back(entry.Shown.Text);
    }
    // The order follows the load: writing the defaults fails, reading finds no KoplOnly, the
    // upgrade is announced and its write fails. The last message belongs to SaveSettings. Each
    // failed write counts once here, unlike the 20 messages for a read-only file.
    EXPECT_EQ(texts, (std::vector<std::string>{WriteFailed, Reselect, upgraded, WriteFailed,
                                               WriteFailed}));
    EXPECT_EQ(Settings.Options.KoplOnly, 2);
    EXPECT_EQ(Settings.Options.CleanUp, 0);
    EXPECT_EQ(Settings.Options.CreateNewDir, 0);
    // No backup appears, so the upgrade did not move the folder or link out of the way.
    EXPECT_FALSE(HostExists(HostFile('C', "WINDOWS/KOPLMATE.BAK")));
    row.Check();
  }
}

// A settings file that is there keeps a message for each missing key and each failed write.
TEST_F(SettingsLoadSettingsTest, SettingsFileThatIsThereKeepsAMessagePerKey) {
  std::string ini = DefaultIni();
  // These three keys are reported when missing. CreateNewDir, SelectSeparate and UseBatchFile stay
  // in the file, and no upgrade message appears.
  for (const char* line : {"KoplOnly=1\n", "CreateBackup=1\n", "UseDir1=0\n"}) {
    ini.erase(ini.find(line), std::string(line).size());
  }
  WriteHostFile(IniFile(), ini, 0444);
  User.OnMessageBox("Error").Always().Press(IDOK);
  LoadSettings();
  EXPECT_EQ(BoxTexts(), std::vector<std::string>(3, Reselect));
  SaveSettings();
  std::vector<std::string> expected(3, Reselect);
  // Growing the list from 3 to 23 appends 20 write failures, one for each key the save writes,
  // after the three messages of the load.
  expected.resize(23, WriteFailed);
  EXPECT_EQ(BoxTexts(), expected);
  EXPECT_EQ(Ini(), ini);
}

}  // namespace
