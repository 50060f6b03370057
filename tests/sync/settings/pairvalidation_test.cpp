// ValidatePair and ValidateDirectory: the existence test, the creation question and the
// messages of each answer.
#include "sync/shell/pairvalidation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files/faultyfiles.h"
#include "tests/sync/settings/settingstest.h"

namespace {

constexpr const char* Invalid = "Directory Path Invalid";
const std::string AskNew =
    "The Directory Path c:\\new Does Not Exist.  Do You Wish To Create This Directory?";
constexpr const char* PairIgnored =
    "This Directory Pair Will Be Ignored In All Operations - Fix In Your KOPLMATE.INI File.";
constexpr const char* AllIgnored =
    "All Further Directory Pairs Will Be Ignored In All Operations - Fix In Your KOPLMATE.INI "
    "File.";
constexpr const char* CannotKopl =
    "Cannot Kopl This Directory Pair Since One of The Directories Does Not Exist";
constexpr const char* WillEnd = "Will End This Kopl Without Trying Further Directories";

// PairValid starts at 1 because validation clears it on failure and does not set it again on
// success. OLD exists, so a pair can have one good side.
class SettingsPairValidationTest : public TSettingsTest {
 protected:
  SettingsPairValidationTest() {
    MakeHostDir(HostFile('C', "OLD"));
    Program.PairValid = 1;
  }
};

// One answer to the creation question and what follows it, for a listed pair and for a
// directory of a pair about to be run.
struct TAnswerRow {
  bool Listing;
  int Answer;
  const char* Message;  // shown after the answer; nullptr for none
  int16_t PairValid, StopAllPairs;
  bool Created;
};

// No gives up this pair alone by clearing PairValid; Cancel also sets StopAllPairs. The outcome is
// the same for a listed pair and a single directory, and only the wording of the message that
// follows differs.
TEST_F(SettingsPairValidationTest, EachAnswerToTheCreationQuestion) {
  const TAnswerRow rows[] = {
      {true, IDYES, nullptr, 1, 0, true},
      {true, IDNO, PairIgnored, 0, 0, false},
      {true, IDCANCEL, AllIgnored, 0, 1, false},
      {false, IDYES, nullptr, 1, 0, true},
      {false, IDNO, CannotKopl, 0, 0, false},
      {false, IDCANCEL, WillEnd, 0, 1, false},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const TAnswerRow& row = rows[i];
    SCOPED_TRACE("row " + std::to_string(i));
    TScriptedUser user;
    // Both flags are kept in Program, so a StopAllPairs left by a Cancel row would otherwise show
    // up in the next one.
    Program = {};
    Program.PairValid = 1;
    user.OnMessageBox(Invalid, AskNew.c_str()).Press(row.Answer);
    if (row.Message) user.OnMessageBox(Invalid, row.Message).Press(IDOK);
    if (row.Listing) {
      ValidatePair("c:\\new c:\\old");
    } else {
      ValidateDirectory("c:\\new");
    }
    EXPECT_EQ(Program.PairValid, row.PairValid);
    EXPECT_EQ(Program.StopAllPairs, row.StopAllPairs);
    EXPECT_EQ(HostExists(HostFile('C', "new")), row.Created);
    ASSERT_GE(user.Shown("MessageBox").size(), 1u);
    EXPECT_EQ(user.Shown("MessageBox")[0].Shown.Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(user.Shown("MessageBox")[0].Shown.Owner, nullptr);
    if (row.Message) {
      EXPECT_EQ(user.Shown("MessageBox")[1].Shown.Flags, MB_ICONINFORMATION);
    }
    // A Yes row creates the directory. Without removing it, the next row would find it there and
    // the question would not come.
    std::filesystem::remove_all(HostFile('C', "new"));
  }
}

// Checking a directory also changes to it. Dir2 is checked last, so it is the one left current.
TEST_F(SettingsPairValidationTest, ExistingDirectoriesPassSilentlyAndBecomeCurrent) {
  MakeHostDir(HostFile('C', "OLD/SUB"));
  ValidatePair("c:\\old c:\\old\\sub");
  EXPECT_EQ(Program.PairValid, 1);
  EXPECT_TRUE(User.Transcript().empty());
  std::string dir;
  GetDir(0, dir);
  EXPECT_EQ(dir, "C:\\OLD\\SUB");
}

// With Dir1 refused the pair is already lost, so the missing c:\other raises no question: two
// boxes in all, the question and its notice.
TEST_F(SettingsPairValidationTest, NoForAMissingDir1LeavesDir2Unasked) {
  User.OnMessageBox(Invalid, AskNew.c_str()).Press(IDNO);
  User.OnMessageBox(Invalid, PairIgnored).Press(IDOK);
  ValidatePair("c:\\new c:\\other");
  EXPECT_EQ(Program.PairValid, 0);
  EXPECT_EQ(User.Shown("MessageBox").size(), 2u);
}

// The two directories are checked by separate calls, and the second does not look at the flags
// left by the first. It still asks and creates c:\two, but that success does not bring PairValid
// back to 1.
TEST_F(SettingsPairValidationTest, CancelForDir1OfARunStillAsksAboutDir2) {
  User.OnMessageBox(Invalid, AskNew.c_str()).Press(IDCANCEL);
  User.OnMessageBox(Invalid, WillEnd).Press(IDOK);
  User.OnMessageBox(Invalid, "The Directory Path c:\\two", TMatch::Substring).Press(IDYES);
  ValidateDirectory("c:\\new");
  ValidateDirectory("c:\\two");
  EXPECT_EQ(Program.PairValid, 0);
  EXPECT_EQ(Program.StopAllPairs, 1);
  EXPECT_TRUE(HostExists(HostFile('C', "two")));
}

// The option stands in for a Yes. For c:\new\deep the missing parent is made as well.
TEST_F(SettingsPairValidationTest, CreateNewDirMakesMissingDirectoriesWithoutAsking) {
  Settings.Options.CreateNewDir = 1;
  ValidatePair("c:\\new\\deep c:\\also");
  EXPECT_EQ(Program.PairValid, 1);
  EXPECT_TRUE(User.Transcript().empty()) << User.TranscriptText();
  EXPECT_TRUE(HostExists(HostFile('C', "new/deep")));
  EXPECT_TRUE(HostExists(HostFile('C', "also")));
}

// A failed creation clears PairValid but leaves StopAllPairs at 0, so later pairs can still go on.
TEST_F(SettingsPairValidationTest, DirectoryThatCannotBeMadeIsReported) {
  Settings.Options.CreateNewDir = 1;
  User.OnMessageBox("Error", "Cannot Create Directory").Press(IDOK);
  ValidateDirectory("q:\\nowhere");
  EXPECT_EQ(Program.PairValid, 0);
  EXPECT_EQ(Program.StopAllPairs, 0);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONEXCLAMATION);
}

// No creation question appears, since there is no path to create; the refusal notice comes at
// once. PairValid is set back to 1 between the calls so that each one has to clear it by itself.
TEST_F(SettingsPairValidationTest, EmptyDirectoryTextNeverPasses) {
  // A pair without a space has an empty Dir1; one ending in its space an empty Dir2.
  User.OnMessageBox(Invalid, PairIgnored).Press(IDOK);
  User.OnMessageBox(Invalid, PairIgnored).Press(IDOK);
  User.OnMessageBox(Invalid, CannotKopl).Press(IDOK);
  ValidatePair("c:\\old");
  EXPECT_EQ(Program.PairValid, 0);
  Program.PairValid = 1;
  ValidatePair("c:\\old ");
  EXPECT_EQ(Program.PairValid, 0);
  Program.PairValid = 1;
  ValidateDirectory("");
  EXPECT_EQ(Program.PairValid, 0);
}

// Later spaces stay in the second part, and a text without a space goes to Dir2 as a whole. In the
// last row the space lies at index 85, beyond the 79 characters kept for Dir1, so the split has to
// be found before the part is cut.
TEST(SettingsSplitPairText, SplitsAtTheFirstSpaceAndCutsEachPart) {
  struct {
    std::string Pair, Dir1, Dir2;
  } rows[] = {
      {"c:\\a c:\\b c", "c:\\a", "c:\\b c"},
      {"c:\\a", "", "c:\\a"},
      {"c:\\a ", "c:\\a", ""},
      {std::string(85, 'x') + " " + std::string(74, 'y'), std::string(79, 'x'),
       std::string(74, 'y')},
  };
  for (const auto& row : rows) {
    std::string dir1, dir2;
    SplitPairText(row.Pair.c_str(), dir1, dir2);
    EXPECT_EQ(dir1, row.Dir1) << row.Pair;
    EXPECT_EQ(dir2, row.Dir2) << row.Pair;
  }
}

}  // namespace
