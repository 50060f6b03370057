// The batch layout: batches from the settings file, their pairs, selection and LastBatch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/sync/shell/programtest.h"

namespace {

// Runs the whole program on batch sections and reads the window's controls while it is open. A
// test writes the settings, scripts answers to the expected boxes, queues steps with User.Then and
// calls RunProgram, which returns once a step has pressed button 1. Control 112 is the list of
// batches and 105 the list of the selected batch's pairs. The three folders exist so that pairs
// naming them pass the directory check.
class ShellBatchTest : public TProgramTest {
 protected:
  void SetUp() override {
    MakeHostDir(HostFile('C', "one"));
    MakeHostDir(HostFile('C', "two"));
    MakeHostDir(HostFile('C', "three"));
  }
  // Turns the batch layout on and adds the given sections. An empty lastBatch leaves the key out
  // altogether, as before the first batch run.
  void Batches(const std::string& sections, const std::string& lastBatch = "") {
    std::vector<std::string> keys = {"UseBatchFile=1", "SelectSeparate=0"};
    if (!lastBatch.empty()) keys.push_back("LastBatch=" + lastBatch);
    WriteSettings(keys, sections);
  }
};

TEST_F(ShellBatchTest, ComboAndPairListFromSectionsWithGaps) {
  const std::string description70(70, 'D');
  Batches("[Batch1]\nDescription=" + description70 +
          "\nDirPair1=C:\\ONE C:\\TWO\nDirPair2=c:\\two c:\\three\nDirPair5=c:\\one c:\\three\n"
          "[Batch2]\nDirPair1=c:\\three c:\\one\n"
          "[Batch4]\nDescription=Never shown\nDirPair1=c:\\one c:\\two\n");
  User.Then([&] {
    // A description is cut to 55 characters, and a batch without one shows its section name.
    // Reading stops at the first gap: with no Batch3, Batch4 is not listed.
    EXPECT_EQ(Items(112), (std::vector<std::string>{std::string(55, 'D'), "Batch2"}));
    EXPECT_EQ(SelectedIndex(112), 0);
    // Paths appear in lower case. The pairs stop at a gap too, so DirPair5 is left out because
    // DirPair3 is missing.
    EXPECT_EQ(Items(105), (std::vector<std::string>{"c:\\one c:\\two", "c:\\two c:\\three"}));
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(BoxTexts().empty()) << User.TranscriptText();
  // With no LastBatch in the file the first batch is selected, and closing the window saves it,
  // counted from 1.
  EXPECT_EQ(IniValue("LastBatch"), "1");
}

// A batch a Linux editor wrote in UTF-8 shows its letters and finds its accented
// folders, and closing the window leaves the section as the editor wrote it.
TEST_F(ShellBatchTest, BatchWrittenInUtf8ShowsItsLettersAndFindsItsFolders) {
  MakeHostDir(HostFile('C', "\xC3\x9C" "bung"));
  MakeHostDir(HostFile('C', "M\xC3\xBC" "ll"));
  const std::string section = "[Batch1]\nDescription=\xC3\x9C" "bungen\n"
                              "DirPair1=c:\\\xC3\x9C" "bung c:\\M\xC3\xBC" "ll\n";
  Batches(section);
  User.Then([] {
    EXPECT_EQ(Items(112), std::vector<std::string>{"\xDC" "bungen"});
    // The list holds Windows-1252 bytes. The plain letter M becomes small, but the capital umlaut
    // stays as written, and both folders are still found.
    EXPECT_EQ(Items(105), std::vector<std::string>{"c:\\\xDC" "bung c:\\m\xFC" "ll"});
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(BoxTexts().empty()) << User.TranscriptText();
  // Lower case is for display only; the section keeps its capitals and its UTF-8 bytes.
  EXPECT_NE(Ini().find(section), std::string::npos) << Ini();
}

TEST_F(ShellBatchTest, NoBatch1PointsToTheHelpTopic) {
  // Batches are read from 1 upwards, so without Batch1 the existing Batch2 is not reached.
  Batches("[Batch2]\nDirPair1=c:\\one c:\\two\n");
  User.OnMessageBox("Error",
                    "There Are No DirPair Entries In KOPLMATE.INI - See \"Use Batch File Method\" in Help")
      .Press(IDOK);
  User.Then([] {
    EXPECT_TRUE(Items(112).empty());
    EXPECT_TRUE(Items(105).empty());
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Flags, MB_ICONSTOP);
}

TEST_F(ShellBatchTest, LastBatchThatNamesNoBatchSelectsAndListsNothing) {
  // 4 does have a section, but it lies behind the missing Batch3 and so names no listed batch. The
  // others are too high, zero, negative or no number.
  const char* rows[] = {"7", "0", "-3", "4", "x"};
  for (size_t row = 0; row < std::size(rows); ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row << ": LastBatch=" << rows[row]);
    TProgramUser user;
    Batches("[Batch1]\nDirPair1=c:\\one c:\\two\n[Batch2]\nDirPair1=c:\\two c:\\one\n"
            "[Batch4]\nDirPair1=c:\\one c:\\three\n",
            rows[row]);
    user.Then([] {
      EXPECT_EQ(Items(112).size(), 2u);
      // Both batches are listed, but neither is chosen in place of the bad number.
      EXPECT_EQ(SelectedIndex(112), -1);
      EXPECT_TRUE(Items(105).empty());
      Press(1);
    });
    EXPECT_EQ(RunProgram(), 0);
  }
}

TEST_F(ShellBatchTest, PairsWithoutASpaceOrWithAMissingDirectoryAreLeftOut) {
  Batches("[Batch1]\nDirPair1=c:\\one\nDirPair2=c:\\missing c:\\two\nDirPair3=c:\\one c:\\three\n");
  const char* ignored =
      "This Directory Pair Will Be Ignored In All Operations - Fix In Your KOPLMATE.INI File.";
  // The boxes come in the order of the pairs. DirPair1 gets the notice at once; DirPair2 gets the
  // question first and, after No, the same notice. DirPair3 passes and is the one pair listed.
  User.OnMessageBox("Directory Path Invalid", ignored).Press(IDOK);  // no space: no Dir1
  User.OnMessageBox("Directory Path Invalid",
                    "The Directory Path c:\\missing Does Not Exist.  Do You Wish To Create This Directory?")
      .Press(IDNO);
  User.OnMessageBox("Directory Path Invalid", ignored).Press(IDOK);
  User.Then([] {
    EXPECT_EQ(Items(105), (std::vector<std::string>{"c:\\one c:\\three"}));
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_FALSE(HostExists(HostFile('C', "missing")));
}

TEST_F(ShellBatchTest, PairOf160CharactersIsReadWhole) {
  const std::string dir1 = "c:\\" + std::string(76, 'a');  // 79 characters
  const std::string dir2 = "c:\\" + std::string(77, 'b');  // 80, cut to 79 by the split
  ASSERT_EQ((dir1 + " " + dir2).size(), 160u);
  Batches("[Batch1]\nDirPair1=" + dir1 + " " + dir2 + "\n");
  // The question quotes all 79 characters of the first directory, so nothing was lost before the
  // space.
  User.OnMessageBox("Directory Path Invalid",
                    ("The Directory Path " + dir1 + " Does Not Exist.  Do You Wish To Create This Directory?").c_str())
      .Press(IDNO);
  User.OnMessageBox("Directory Path Invalid").Press(IDOK);
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ShellBatchTest, SelectingABatchListsItsPairsAndLastBatchOutlivesARestart) {
  Batches("[Batch1]\nDirPair1=c:\\one c:\\two\n"
          "[Batch2]\nDescription=Second\nDirPair1=c:\\two c:\\one\nDirPair2=c:\\gone c:\\one\n"
          "DirPair3=c:\\three c:\\one\n");
  // Batch1 is selected at the start and both its folders exist, so these two boxes come only after
  // Batch2 is picked.
  User.OnMessageBox("Directory Path Invalid").Press(IDNO);
  User.OnMessageBox("Directory Path Invalid").Press(IDOK);
  User.Then([] { Pick(112, 1); });
  User.Then([] {
    EXPECT_EQ(Items(105), (std::vector<std::string>{"c:\\two c:\\one", "c:\\three c:\\one"}));
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  // The list counts from 0 and LastBatch from 1, so index 1 is saved as 2.
  EXPECT_EQ(IniValue("LastBatch"), "2");

  // Clearing the process-wide state stands for a restart: the selection can now come only from the
  // file.
  Settings = {};
  Program = {};
  TProgramUser again;
  // The pairs are checked again when the window opens, so the missing folder brings up the same
  // two boxes.
  again.OnMessageBox("Directory Path Invalid").Press(IDNO);
  again.OnMessageBox("Directory Path Invalid").Press(IDOK);
  again.Then([] {
    EXPECT_EQ(SelectedIndex(112), 1);
    EXPECT_EQ(Items(105).size(), 2u);
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ShellBatchTest, DoubleClickingAPairDoesNothing) {
  Batches("[Batch1]\nDirPair1=c:\\one c:\\two\n");
  User.Then([] {
    DoubleClick(105, "c:\\one c:\\two");
    EXPECT_EQ(Items(105), (std::vector<std::string>{"c:\\one c:\\two"}));
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(User.Shown("ModalDialog").empty());
}

}  // namespace
