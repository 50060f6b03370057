// The fixed arrays, the name filter and the loading of both directories into the tables.
#include "sync/engine/filetables.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/sync/engine/enginetest.h"

namespace {

// Shared stamp for the files whose time a test does not check; the test of the packed time gives
// its own.
const timespec Stamp = LocalTime(2020, 6, 1, 12, 0, 0);

// Answers each request with null, so an array meets exhausted memory at its first block. A test
// that installs it must call SetBlockAllocator(nullptr) before it ends, because the allocator
// outlives the test and later loads need real blocks.
void* RefuseBlock(size_t) { return nullptr; }

const char* const ShortMemory = "Insufficient Memory Available For This Kopl";

// ByteSize is the element count times a fixed element size: 3 names of 13 bytes make 39, 3 sizes
// of 8 make 24, 3 words of 2 make 6 and 20 paths of 80 make 1600.
TEST(EngineFixedArray, ElementsLieOneAfterAnotherInOneBlock) {
  Program = {};
  TScriptedUser user;
  TNameArray names(3);
  TSizeArray sizes(3);
  TWordArray words(3);
  TPathArray paths(20);
  EXPECT_EQ(names.ByteSize, 39);
  EXPECT_EQ(sizes.ByteSize, 24);
  EXPECT_EQ(words.ByteSize, 6);
  EXPECT_EQ(paths.ByteSize, 1600);
  // Names are char pointers, so the difference is already in bytes: two steps of 13 give 26. The
  // other arrays need the cast, or the subtraction would count elements.
  EXPECT_EQ(names.At(2) - names.At(0), 26);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(sizes.At(1)) - sizes.Items, 8);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(paths.At(19)) - paths.Items, 19 * 80);
  EXPECT_EQ(Program.AbortPair, 0);
}

TEST(EngineFixedArray, ShortMemoryShowsTheMessageAndAbortsThePair) {
  Program = {};
  TScriptedUser user;
  // The answer has to be scripted before the array is built, since the constructor itself shows
  // the box.
  user.OnMessageBox("Error", ShortMemory).Press(IDOK);
  SetBlockAllocator(RefuseBlock);
  {
    // The inner scope ends the array's life while the refusing allocator is still installed, so
    // its destructor runs on an array that never got a block.
    TLongArray times(10);
    EXPECT_FALSE(times.HasBlock());
    EXPECT_EQ(times.ByteSize, 0);
  }
  SetBlockAllocator(nullptr);
  const std::vector<TShownWindow> boxes = BoxesShown(user);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, ShortMemory);
  EXPECT_EQ(boxes[0].Caption, "Error");
  EXPECT_EQ(boxes[0].Flags, MB_ICONSTOP);
  // This box has no owner because the array knows of no window; the capacity message further down
  // is owned by the run's window.
  EXPECT_EQ(boxes[0].Owner, nullptr);
  EXPECT_EQ(Program.AbortPair, 1);
}

// 1000 paths of 80 bytes need 80,000 bytes, more than the 65,535 that sixteen bits can hold. Cut
// to sixteen bits the size would be 14,464, and At(999) would lie far beyond the block. The normal
// allocator is in place here, so the refusal comes from the size alone.
TEST(EngineFixedArray, ABlockBeyondItsSixteenBitSizeIsRefused) {
  Program = {};
  TScriptedUser user;
  user.OnMessageBox("Error", ShortMemory).Press(IDOK);
  TPathArray paths(1000);  // 80 000 bytes
  EXPECT_FALSE(paths.HasBlock());
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_EQ(BoxesShown(user).size(), 1u);
}

TEST(EngineFileTable, ShortMemoryShowsOneMessagePerArray) {
  Program = {};
  TScriptedUser user;
  // One answer for each of the table's four arrays. Create does not stop at the first array that
  // fails, so the user presses OK four times for one table.
  for (int array = 0; array < 4; ++array) user.OnMessageBox("Error", ShortMemory).Press(IDOK);
  SetBlockAllocator(RefuseBlock);
  TFileTable table;
  EXPECT_FALSE(table.Create(5));
  SetBlockAllocator(nullptr);
  EXPECT_EQ(BoxesShown(user).size(), 4u);
  EXPECT_FALSE(table.Complete());
  // Release is called on a table whose arrays have no blocks, so it has to cope with a Create that
  // failed.
  table.Release();
}

// The filter in the settings the dialogs keep, and with hand-made lists.
struct TFilterRow {
  // In each row one flag of Incl and Excl is 1 and one of InclFile and ExclFile. The first pair
  // says how ExtString is read, the second how FileString is read.
  int16_t Incl, Excl, InclFile, ExclFile;
  const char* ExtString;
  const char* FileString;
  const char* Name;
  // The value PassesFilter returns: 1 takes the file into the table, 0 leaves it out.
  int16_t Expected;
};

// ExclFile joins the two tests with "and", InclFile joins them with "or". With Excl, TXT and
// InclFile, KEEP.TXT, the file KEEP.TXT passes although its extension is excluded, while with
// Incl, DOC and ExclFile, SECRET.DOC, the file SECRET.DOC fails although its extension is
// included.
const TFilterRow FilterRows[] = {
    // Excl with TXT,bak: case is ignored; a name without a dot has an empty extension.
    {0, 1, 0, 1, "TXT,bak", "", "A.TXT", 0},
    {0, 1, 0, 1, "TXT,bak", "", "B.BAK", 0},
    {0, 1, 0, 1, "TXT,bak", "", "b.Bak", 0},
    {0, 1, 0, 1, "TXT,bak", "", "README", 1},
    {0, 1, 0, 1, "TXT,bak", "", "C.DOC", 1},
    // An empty entry stands for the empty extension.
    {0, 1, 0, 1, "TXT,,BAK", "", "README", 0},
    {0, 1, 0, 1, "TXT,,BAK", "", "C.DOC", 1},
    // Incl with an empty list takes nothing unless the name is included.
    {1, 0, 0, 1, "", "", "A.TXT", 0},
    {1, 0, 1, 0, "", "MAKEFILE", "MAKEFILE", 1},
    {1, 0, 1, 0, "", "MAKEFILE", "A.TXT", 0},
    // Excl and ExclFile: neither the extension nor the name listed.
    {0, 1, 0, 1, "", "NOTES.DOC", "NOTES.DOC", 0},
    {0, 1, 0, 1, "", "NOTES.DOC", "notes.doc", 0},
    {0, 1, 0, 1, "", "NOTES.DOC", "NOTES.TXT", 1},
    {0, 1, 0, 1, "TXT", "NOTES.DOC", "NOTES.TXT", 0},
    // Incl and InclFile: the extension listed or the name listed.
    {1, 0, 1, 0, "DOC", "MAKEFILE", "A.DOC", 1},
    {1, 0, 1, 0, "DOC", "MAKEFILE", "MAKEFILE", 1},
    {1, 0, 1, 0, "DOC", "MAKEFILE", "B.TXT", 0},
    // Incl and ExclFile: the extension listed and the name not.
    {1, 0, 0, 1, "DOC", "SECRET.DOC", "A.DOC", 1},
    {1, 0, 0, 1, "DOC", "SECRET.DOC", "SECRET.DOC", 0},
    {1, 0, 0, 1, "DOC", "SECRET.DOC", "A.TXT", 0},
    // Excl and InclFile: the extension not listed or the name listed.
    {0, 1, 1, 0, "TXT", "KEEP.TXT", "A.DOC", 1},
    {0, 1, 1, 0, "TXT", "KEEP.TXT", "A.TXT", 0},
    {0, 1, 1, 0, "TXT", "KEEP.TXT", "KEEP.TXT", 1},
    // The extension is the text after the first dot, cut to 3 characters.
    {0, 1, 0, 1, "TAR", "", "A.TAR.GZ", 0},
    {0, 1, 0, 1, "HTM", "", "INDEX.HTML", 0},
    // "*" is no wildcard: it matches no extension.
    {0, 1, 0, 1, "*", "", "A.TXT", 1},
    // OPTIONS.UPD never takes part, whatever the lists say.
    {0, 1, 0, 1, "", "", "OPTIONS.UPD", 0},
    {1, 0, 1, 0, "UPD", "OPTIONS.UPD", "OPTIONS.UPD", 0},
    {0, 1, 1, 0, "", "OPTIONS.UPD", "options.upd", 0},
    {1, 0, 0, 1, "UPD", "", "OPTIONS.UPD", 0},
};

TEST(EnginePassesFilter, FollowsTheRuleCombinations) {
  TScriptedUser user;
  for (size_t row = 0; row < std::size(FilterRows); ++row) {
    const TFilterRow& r = FilterRows[row];
    // Clearing the settings for each row keeps the lists and flags of the row before from deciding
    // this one.
    Settings = {};
    Settings.Options.Incl = r.Incl;
    Settings.Options.Excl = r.Excl;
    Settings.Options.InclFile = r.InclFile;
    Settings.Options.ExclFile = r.ExclFile;
    CopyText(Settings.Options.ExtString, r.ExtString);
    CopyText(Settings.Options.FileString, r.FileString);
    // Must follow the two copies: the lists are rebuilt from the settings' texts, so a call made
    // earlier would leave the filter with the former row's lists.
    RebuildNameLists();
    // The row number goes into the failure text because the same name, such as A.TXT, stands in
    // several rows.
    EXPECT_EQ(PassesFilter(r.Name), r.Expected) << "row " << row << ": " << r.Name;
  }
}

const char* const TooMany = "Koplr Cannot Handle More Than 300 Files in Any Directory";

class EngineLoadFileTablesTest : public TEngineTest {
 protected:
  // Makes F0.TXT up to F(count - 1).TXT, each one byte long. The shared first letter lets a test
  // tell these files from others it adds.
  void PutMany(int side, int count) {
    for (int i = 0; i < count; ++i) Put(side, "F" + std::to_string(i) + ".TXT", "x", Stamp);
  }
  // Reads up to Count, not Capacity, because slots past Count hold no loaded name. With a Count
  // above zero the table must still own its Names array, so call this before Release.
  std::vector<std::string> Names(TFileTable& table) {
    std::vector<std::string> names;
    for (int16_t i = 0; i < table.Count; ++i) names.push_back(table.Names->At(i));
    return names;
  }
};

TEST_F(EngineLoadFileTablesTest, ReadsNamesStampsSizesAndUnmatchedStatus) {
  Put(1, "A.TXT", "hello", LocalTime(1995, 3, 5, 14, 7, 4));
  Put(2, "B.DOC", "", Stamp);
  LoadFileTables(Window);
  EXPECT_EQ(Program.AbortPair, 0);
  ASSERT_EQ(Window.Table1.Count, 1);
  EXPECT_STREQ(Window.Table1.Names->At(0), "A.TXT");
  // 1995-03-05 14:07:04 packed: date (15 << 9 | 3 << 5 | 5), time (14 << 11 | 7 << 5 | 2).
  EXPECT_EQ(*Window.Table1.Times->At(0), (uint32_t{(15 << 9) | (3 << 5) | 5} << 16) |
                                             ((14 << 11) | (7 << 5) | 2));
  EXPECT_EQ(*Window.Table1.Sizes->At(0), 5);
  EXPECT_EQ(*Window.Table1.Status->At(0), FileStatus::Unmatched);
  ASSERT_EQ(Window.Table2.Count, 1);
  EXPECT_EQ(*Window.Table2.Sizes->At(0), 0);
  EXPECT_STREQ(Engine.FilePath1, "c:\\work\\*.*");
  EXPECT_STREQ(Engine.FilePath2, "d:\\work\\*.*");
  EXPECT_TRUE(User.Transcript().empty());
  // The busy cursor must be back at zero when the load returns; the test with the refused
  // directory checks the same for a load that gives up early.
  EXPECT_EQ(Program.BusyCursor, 0);
}

TEST_F(EngineLoadFileTablesTest, ARootIsSearchedWithoutAnExtraBackslash) {
  CopyText(Settings.Path2, "d:\\");
  // The "../" puts the file one level above d:\work, which is the root that Path2 now names.
  Put(2, "../ROOT.TXT", "r", Stamp);
  LoadFileTables(Window);
  // The path already ends in a backslash, so only the pattern is added. For d:\work the load has
  // to add the backslash too, giving d:\work\*.*.
  EXPECT_STREQ(Engine.FilePath2, "d:\\*.*");
  EXPECT_EQ(Names(Window.Table2), std::vector<std::string>{"ROOT.TXT"});
}

// 300 is the last count that is accepted; the next test covers the first that is not.
TEST_F(EngineLoadFileTablesTest, ThreeHundredFilesLoad) {
  PutMany(1, 300);
  LoadFileTables(Window);
  EXPECT_EQ(Program.AbortPair, 0);
  EXPECT_EQ(Window.Table1.Count, 300);
  EXPECT_TRUE(User.Transcript().empty());
}

// The limit applies to the files counted, before the filter. All 301 names end in TXT while only
// DOC is included, so a count taken after filtering would be 0 and no message would appear.
TEST_F(EngineLoadFileTablesTest, ThreeHundredAndOneAreRefusedWhateverTheFilter) {
  PutMany(1, 301);
  Settings.Options.Incl = 1;
  Settings.Options.Excl = 0;
  CopyText(Settings.Options.ExtString, "DOC");  // the filter would keep none of them
  RebuildNameLists();
  User.OnMessageBox("Capacity Exceeded", TooMany).Press(IDOK);
  LoadFileTables(Window);
  EXPECT_EQ(Program.AbortPair, 1);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Text, TooMany);
  EXPECT_EQ(boxes[0].Caption, "Capacity Exceeded");
  EXPECT_EQ(boxes[0].Flags, MB_ICONSTOP);
  EXPECT_EQ(boxes[0].Owner, Window.Handle());
  // The refusal comes before any array is created, so there is nothing to release.
  EXPECT_FALSE(Window.Table1.Names);
}

TEST_F(EngineLoadFileTablesTest, WhenDir1IsRefusedDir2IsNeitherCountedNorRead) {
  PutMany(1, 301);
  PutMany(2, 301);
  // Only one answer is scripted although both directories are over the limit. A count of the
  // second would bring up a second box.
  User.OnMessageBox("Capacity Exceeded", TooMany).Press(IDOK);
  LoadFileTables(Window);
  EXPECT_EQ(BoxesShown(User).size(), 1u);
  EXPECT_FALSE(Window.Table2.Names);
}

// Hidden files are those whose names begin with a dot; system files are the entries that
// are neither files nor directories, such as links and pipes.
TEST_F(EngineLoadFileTablesTest, HiddenAndSystemFilesNeitherCountNorAppear) {
  PutMany(1, 300);
  Put(1, ".HIDDEN", "h", Stamp);
  Put(1, ".PROFILE", "h", Stamp);
  ASSERT_EQ(symlink(HostOf(1, "F0.TXT").c_str(), HostOf(1, "LINK.TXT").c_str()), 0);
  ASSERT_EQ(mkfifo(HostOf(1, "PIPE.TXT").c_str(), 0644), 0);
  LoadFileTables(Window);
  EXPECT_EQ(Program.AbortPair, 0);
  EXPECT_EQ(Window.Table1.Count, 300);
  for (const std::string& name : Names(Window.Table1)) {
    EXPECT_NE(name[0], '.') << name;
    EXPECT_EQ(name[0], 'F') << name;
  }
  EXPECT_TRUE(User.Transcript().empty());
}

TEST_F(EngineLoadFileTablesTest, LinksAndDirectoriesNeverAppear) {
  Put(1, "REAL.TXT", "r", Stamp);
  MakeHostDir(HostOf(1, "SUB"));
  // The link points to a plain file in the same directory, so the search has to judge the link
  // itself and not its target.
  ASSERT_EQ(symlink(HostOf(1, "REAL.TXT").c_str(), HostOf(1, "LINK.TXT").c_str()), 0);
  LoadFileTables(Window);
  EXPECT_EQ(Names(Window.Table1), std::vector<std::string>{"REAL.TXT"});
}

TEST_F(EngineLoadFileTablesTest, OptionsUpdIsNeverInATable) {
  Put(1, "OPTIONS.UPD", "[KOPLMATE]\n", Stamp);
  Put(1, "A.TXT", "a", Stamp);
  Put(2, "options.upd", "[KOPLMATE]\n", Stamp);
  LoadFileTables(Window);
  EXPECT_EQ(Names(Window.Table1), std::vector<std::string>{"A.TXT"});
  EXPECT_EQ(Window.Table2.Count, 0);
  // The arrays have room for every file that was counted, filtered or not.
  EXPECT_EQ(Window.Table1.Capacity, 2);
}

// An empty directory still gets arrays with one element, 13 bytes for the name. Slot 0 can thus be
// read, and its status is already set, even though Count is 0.
TEST_F(EngineLoadFileTablesTest, AnEmptyDirectoryGivesCountZeroAndRoomForOne) {
  LoadFileTables(Window);
  EXPECT_EQ(Program.AbortPair, 0);
  EXPECT_EQ(Window.Table1.Count, 0);
  EXPECT_EQ(Window.Table1.Capacity, 1);
  EXPECT_EQ(Window.Table1.Names->ByteSize, 13);
  EXPECT_EQ(*Window.Table1.Status->At(0), FileStatus::Unmatched);
  EXPECT_EQ(Window.Table2.Count, 0);
}

TEST_F(EngineLoadFileTablesTest, TwoLoadsOfAnUnchangedDirectoryGiveTheSameOrder) {
  for (const char* name : {"Z.TXT", "M.TXT", "A.TXT", "Q.DOC", "B"}) Put(1, name, "x", Stamp);
  LoadFileTables(Window);
  std::vector<std::string> first = Names(Window.Table1);
  // Both tables are released so that the second load fills new arrays and not those of the first.
  Window.Table1.Release();
  Window.Table2.Release();
  LoadFileTables(Window);
  EXPECT_EQ(Names(Window.Table1), first);
  // The set checks which names were loaded without fixing their order; the test asks only that the
  // order stays the same from one load to the next.
  EXPECT_EQ(std::set<std::string>(first.begin(), first.end()),
            (std::set<std::string>{"Z.TXT", "M.TXT", "A.TXT", "Q.DOC", "B"}));
}

// The two blanks after "Exist." belong to the text, and the boxes are compared with it character
// by character.
std::string Question(const std::string& directory) {
  return "The Directory Path " + directory +
         " Does Not Exist.  Do You Wish To Create This Directory?";
}
const char* const NotKopled =
    "Cannot Kopl This Directory Pair Since One of The Directories Does Not Exist";

TEST_F(EngineLoadFileTablesTest, AMissingDirectoryRefusedByTheUserCreatesNoTable) {
  CopyText(Settings.Path2, "d:\\gone");
  User.OnMessageBox("Directory Path Invalid", Question("d:\\gone").c_str()).Press(IDNO);
  User.OnMessageBox("Directory Path Invalid", NotKopled).Press(IDOK);
  LoadFileTables(Window);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
  EXPECT_EQ(boxes[1].Flags, MB_ICONINFORMATION);
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_EQ(Program.PairValid, 0);
  // The first directory exists, yet it has no table either: both paths are checked before anything
  // is loaded.
  EXPECT_FALSE(Window.Table1.Names);
  EXPECT_FALSE(Window.Table2.Names);
  EXPECT_EQ(Program.BusyCursor, 0);
}

// A No for the first directory does not end the check. The boxes come as question, notice,
// question, notice, so the two questions are at index 0 and 2.
TEST_F(EngineLoadFileTablesTest, BothMissingDirectoriesAreAskedAbout) {
  CopyText(Settings.Path1, "c:\\gone1");
  CopyText(Settings.Path2, "d:\\gone2");
  User.OnMessageBox("Directory Path Invalid", Question("c:\\gone1").c_str()).Press(IDNO);
  User.OnMessageBox("Directory Path Invalid", NotKopled).Press(IDOK);
  User.OnMessageBox("Directory Path Invalid", Question("d:\\gone2").c_str()).Press(IDNO);
  User.OnMessageBox("Directory Path Invalid", NotKopled).Press(IDOK);
  LoadFileTables(Window);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].Text, Question("c:\\gone1"));
  EXPECT_EQ(boxes[2].Text, Question("d:\\gone2"));
  int questions = 0;
  // MB_TYPEMASK keeps only the button bits. Without it the question icon in the flags would make
  // the comparison fail.
  for (const TShownWindow& box : boxes) questions += (box.Flags & MB_TYPEMASK) == MB_YESNOCANCEL;
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(Program.AbortPair, 1);
}

struct TSearchFaultRow {
  int Side;
  const char* Pattern;
  const char* Message;
};

TEST_F(EngineLoadFileTablesTest, APathTheSearchCannotFindIsReported) {
  const TSearchFaultRow rows[] = {
      {1, "C:\\WORK\\*.*", "Directory Path 1 is invalid - please respecify"},
      {2, "D:\\WORK\\*.*", "Directory Path 2 is invalid - please respecify"},
  };
  for (const TSearchFaultRow& row : rows) {
    // AbortPair would otherwise still be 1 from the first row, and the second row would pass
    // without having set it.
    Program = {};
    Window.Table1.Release();
    Window.Table2.Release();
    // Takes the place of the fixture's User for this row, so BoxesShown counts only this row's
    // boxes.
    TScriptedUser user;
    user.OnMessageBox("Error", row.Message).Press(IDOK);
    TFaultyFileServices faulty(Services());
    faulty.Fail(TFileOp::FindFirst, DosError::PathNotFound, TFaultTarget::Path(row.Pattern));
    std::optional<TKernel> previous = SetKernel(faulty);
    LoadFileTables(Window);
    // The former kernel goes back before the first check. A failing ASSERT leaves the function at
    // once, and the faulty services, which live only in this pass of the loop, must not remain
    // installed then.
    SetKernel(previous);
    EXPECT_EQ(Program.AbortPair, 1) << row.Side;
    const std::vector<TShownWindow> boxes = BoxesShown(user);
    ASSERT_EQ(boxes.size(), 1u) << row.Side;
    EXPECT_EQ(boxes[0].Text, row.Message);
    EXPECT_EQ(boxes[0].Caption, "Error");
    EXPECT_EQ(boxes[0].Flags, MB_ICONEXCLAMATION);
    EXPECT_EQ(boxes[0].Owner, nullptr);
    if (row.Side == 1) {
      EXPECT_FALSE(Window.Table2.Names);
    }
  }
}

TEST_F(EngineLoadFileTablesTest, DebugModeShowsTheCountsAndTheLoad) {
  Program.DebugMode = 1;
  Put(1, "A.TXT", "a", Stamp);
  Put(1, "B.TXT", "b", Stamp);
  // Dir2 is empty, and its count is shown all the same.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Number Of Files In Dir 1", "   2"},
      {"Debug Info", "FileDates and FileSizes Loaded"},
      {"Number Of Files In Dir 2", "   0"},
  };
  for (const auto& [caption, text] : expected) {
    User.OnMessageBox(caption.c_str(), text.c_str()).Press(IDOK);
  }
  LoadFileTables(Window);
  std::vector<std::pair<std::string, std::string>> shown;
  for (const TShownWindow& box : BoxesShown(User)) {
    shown.push_back({box.Caption, box.Text});
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONINFORMATION) << box.Caption;
  }
  EXPECT_EQ(shown, expected);
}

}  // namespace
