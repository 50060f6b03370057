// The "&Kopl" button: which pairs run in which order, the tree limit, the real pair runs of
// a single pair and of a batch, and the "Done" dialog after every run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>
#include <Qt>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "user/cursors.h"
#include "user/window.h"
#include "user/windefs.h"
#include "sync/engine/runwindow.h"
#include "kernel/fileservices.h"
#include "sync/settings/options.h"
#include "sync/shell/mainwindow.h"
#include "sync/shell/programstate.h"
#include "sync/shell/rundispatcher.h"
#include "sync/shell/shellstate.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/sync/shell/programtest.h"

namespace {

using TPairs = std::vector<std::pair<std::string, std::string>>;
// Holds the directory pairs in the order they were run. The tests come in two kinds:
// ShellDispatcherTest replaces the pair run with one of the recorders below and compares this
// list, while ShellRealRunTest leaves the engine in place and looks at the files and dialogs. In
// both, settings, answers and steps are prepared first, and RunProgram then plays them. The list
// outlives a test, so SetUp and each row of a loop clear it.
TPairs RunPairs;
// Starts as true and is cleared when a nested run is seen, so it says something only together with
// a check that the runner was called at all.
bool SecondRunRefused = true;

// The dispatcher puts each pair into Settings.Path1 and Path2 before it calls the runner, so
// reading them here gives the pair being run.
void RecordPair(TRunWindow&) { RunPairs.emplace_back(Settings.Path1, Settings.Path2); }

// A recording pair run during which the person presses "&Kopl", "&Options..." and "&Done"
// again, as they might while a status window is up.
void RecordPairAndPressAgain(TRunWindow& window) {
  RunPairs.emplace_back(Settings.Path1, Settings.Path2);
  // A nested run would call this runner again and add a pair before SendMessage returns, so
  // comparing the size before and after is enough to detect one.
  const size_t before = RunPairs.size();
  for (int id : {111, 110, 1}) {
    // The command goes straight to the window, so it arrives even though the button itself is
    // greyed during a run.
    SendMessage(window.Handle(), WM_COMMAND, MakeWParam(id, BN_CLICKED), 0);
  }
  if (RunPairs.size() != before) SecondRunRefused = false;
}

class ShellDispatcherTest : public TProgramTest {
 protected:
  void SetUp() override {
    RunPairs.clear();
    SetPairRunner(RecordPair);
    MapDrive('D');
  }
  // Runs the program, types the two fields and presses "&Kopl" once.
  void KoplWith(const std::string& dir1, const std::string& dir2) {
    // The answer has to be ready before the run, which waits in this dialog. It is expected in
    // every call, even when no pair runs.
    User.OnDialog("DIALOG_DONE").Press(IDOK);
    User.Then([dir1, dir2] {
      Type(108, dir1);
      Type(109, dir2);
      Press(111);
    });
    // Closing is a step of its own, so the window is closed after the run started by the step
    // before.
    User.Then([] { Press(1); });
    EXPECT_EQ(RunProgram(), 0);
  }
  void Tree(const std::string& mode) {
    // The two paths only fill the fields at the start; most tests type others over them. The mode
    // is the name of the option that turns on one kind of tree run.
    WriteSettings({"SelectSeparate=0", mode + "=1", "Path1=c:\\", "Path2=d:\\"});
  }
  void MakeTree(const std::vector<std::string>& directories) {
    for (const std::string& d : directories) MakeHostDir(HostFile('C', d));
  }
  // The pairs of c:\work's subdirectories a and b in the order the directory search gives
  // them, which is the order they run in.
  static TPairs LevelOfAAndB() {
    TPairs level;
    TSearchRec rec;
    // The order within a directory is whatever the search gives, so the tests ask the same search
    // and do not assume that a comes before b. Comparing names also drops the "." and ".."
    // entries.
    for (TDosError e = FindFirst("c:\\work\\*.*", faDirectory, rec); e == 0; e = FindNext(rec)) {
      const std::string name = rec.Name;
      if (name == "a" || name == "b") level.emplace_back("c:\\work\\" + name, "d:\\work\\" + name);
    }
    return level;
  }
};

TEST_F(ShellDispatcherTest, TreeRunsBreadthFirstOnDir2sDrive) {
  MakeTree({"work/a/x", "work/b"});
  Tree("UseDir1And");
  KoplWith("c:\\work", "d:\\other");
  // Only the drive of the second field is used: d:\other was typed, yet c:\work goes to d:\work.
  TPairs expected{{"c:\\work", "d:\\work"}};
  for (const auto& pair : LevelOfAAndB()) expected.push_back(pair);
  // x lies inside a but runs after b, because a whole level is finished before the next one
  // starts.
  expected.emplace_back("c:\\work\\a\\x", "d:\\work\\a\\x");
  // Guards the expectation itself: had the search missed a or b, the list would be too short and
  // could match a faulty run.
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(RunPairs, expected);
  EXPECT_EQ(DialogTemplates(), (std::vector<std::string>{"DIALOG_DONE"}));
}

TEST_F(ShellDispatcherTest, SubdirectoriesOnlyLeavesDir1ItselfOut) {
  MakeTree({"work/a/x", "work/b"});
  Tree("UseSubOnly");
  KoplWith("c:\\work", "d:\\");
  // The list starts with the subdirectories; the pair c:\work and d:\work must not appear.
  TPairs expected = LevelOfAAndB();
  expected.emplace_back("c:\\work\\a\\x", "d:\\work\\a\\x");
  ASSERT_EQ(expected.size(), 3u);
  EXPECT_EQ(RunPairs, expected);
}

TEST_F(ShellDispatcherTest, SubdirectoriesOnlyWithoutSubdirectoriesRunsNothingButSaysDone) {
  // The directory exists but is empty, so leaving it out leaves no pair.
  MakeTree({"work"});
  Tree("UseSubOnly");
  KoplWith("c:\\work", "d:\\");
  EXPECT_TRUE(RunPairs.empty());
  EXPECT_EQ(DialogTemplates(), (std::vector<std::string>{"DIALOG_DONE"}));
}

TEST_F(ShellDispatcherTest, TreeLimitIsTwentyDirectoriesDir1Included) {
  struct TRow {
    int Subdirectories;
    size_t PairsRun;
    bool Exceeded;
  };
  // Dir1 counts as one: 19 subdirectories make 20 and all run, while 20 make 21. Past the limit
  // nothing runs, not even the first 20.
  const TRow rows[] = {{19, 20, false}, {20, 0, true}, {25, 0, true}};
  for (size_t row = 0; row < std::size(rows); ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row);
    RunPairs.clear();
    // The fixture prepares one program run, so the state shared by the program is cleared for each
    // further row.
    Program = {};
    Settings = {};
    Shell = {};
    const std::string root = "tree" + std::to_string(row);
    // Two levels, so that the limit is met in the middle of the second.
    for (int i = 0; i < rows[row].Subdirectories; ++i) {
      // The first five are s0 to s4 and the rest lie in s0. With 20 subdirectories that gives 5 on
      // the first level and 15 on the second, so the limit is passed only there.
      MakeHostDir(HostFile('C', root + (i < 5 ? "/s" + std::to_string(i)
                                              : "/s0/t" + std::to_string(i))));
    }
    Tree("UseDir1And");
    TProgramUser user;
    if (rows[row].Exceeded) {
      user.OnMessageBox("Capacity Exceeded", "Koplr Cannot Handle More Than 20 SubDirectories Per Kopl")
          .Press(IDOK);
    }
    user.OnDialog("DIALOG_DONE").Press(IDOK);
    user.Then([root] {
      Type(108, "c:\\" + root);
      Press(111);
    });
    user.Then([] { Press(1); });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(RunPairs.size(), rows[row].PairsRun);
    if (rows[row].Exceeded) {
      EXPECT_EQ(user.Shown("MessageBox")[0].Shown.Flags, MB_ICONSTOP);
      // The message belongs to a window, unlike the debug messages, which have no owner.
      EXPECT_NE(user.Shown("MessageBox")[0].Shown.Owner, nullptr);
    }
  }
}

TEST_F(ShellDispatcherTest, HiddenAndReadOnlySubdirectoriesAreNoPartOfTheTree) {
  MakeTree({"work/plain", "work/.hidden"});
  // Mode 0555 takes away the write permission, which makes the directory read-only to the search;
  // the leading dot makes the other one hidden.
  MakeHostDir(HostFile('C', "work/locked"), 0555);
  Tree("UseDir1And");
  KoplWith("c:\\work", "d:\\");
  EXPECT_EQ(RunPairs, (TPairs{{"c:\\work", "d:\\work"}, {"c:\\work\\plain", "d:\\work\\plain"}}));
}

TEST_F(ShellDispatcherTest, SinglePairTakesBothFieldsAsTheyStand) {
  WriteSettings({"Path1=c:\\", "Path2=d:\\"});
  // Neither directory exists and drive q: is not mapped. In this mode the fields reach the pair
  // run unchecked, with their capitals kept.
  KoplWith("C:\\Some Dir", "q:\\unmapped");
  EXPECT_EQ(RunPairs, (TPairs{{"C:\\Some Dir", "q:\\unmapped"}}));
}

TEST_F(ShellDispatcherTest, EmptyFieldsAreReportedAndNothingRuns) {
  WriteSettings({"Path1=c:\\", "Path2=d:\\"});
  // Pressing "&Kopl" reports both fields, and the two boxes further down come from closing the
  // window. The order of the four matters.
  User.OnMessageBox("Error", "Directory Path 1 is invalid - please respecify").Press(IDOK);
  User.OnMessageBox("Error", "Directory Path 2 is invalid - please respecify").Press(IDOK);
  // Closing with empty fields is reported too; neither path is saved.
  User.OnMessageBox("Error", "Directory Path 1 is invalid and will not be saved").Press(IDOK);
  User.OnMessageBox("Error", "Directory Path 2 is invalid and will not be saved").Press(IDOK);
  KoplWith("", "");
  EXPECT_TRUE(RunPairs.empty());
  EXPECT_EQ(DialogTemplates(), (std::vector<std::string>{"DIALOG_DONE"}));
  // The earlier path stays in the file and is not replaced by an empty one.
  EXPECT_EQ(IniValue("Path1"), "c:\\");
}

TEST_F(ShellDispatcherTest, InconsistentModesRunNothingButSayDone) {
  // Two modes are on at once, the batch file and UseDir1. The window still lists the batch's pair,
  // but the run finds no mode to follow.
  WriteSettings({"UseBatchFile=1", "UseDir1=1", "SelectSeparate=0"},
                "[Batch1]\nDirPair1=c:\\ d:\\\n");
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] {
    EXPECT_EQ(Items(105), (std::vector<std::string>{"c:\\ d:\\"}));
    Press(111);
  });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(RunPairs.empty());
}

TEST_F(ShellDispatcherTest, NoSecondRunStartsWhileOneIsInProgress) {
  // Replaces the plain recorder from SetUp, and does so before the program starts.
  SetPairRunner(RecordPairAndPressAgain);
  SecondRunRefused = true;
  WriteSettings({"Path1=c:\\", "Path2=d:\\"});
  KoplWith("c:\\", "d:\\");
  // Exactly one pair shows both that the runner was called and that the second press added none,
  // which gives the flag below its meaning.
  EXPECT_EQ(RunPairs.size(), 1u);
  EXPECT_TRUE(SecondRunRefused);
  // Neither the Options dialog nor the end of the program came during the run.
  EXPECT_EQ(DialogTemplates(), (std::vector<std::string>{"DIALOG_DONE"}));
}

// Whether each control of the batch window could be used, as a person sees it (greyed or
// not), while the pair runs.
std::vector<std::pair<int, bool>> EnabledDuringRun;
// EnabledStates keeps this order, and the expected lists in the test must follow it.
const int BatchWindowControls[] = {111, 110, 113, 112, 1, 998, 105};

std::vector<std::pair<int, bool>> EnabledStates(HWND window) {
  std::vector<std::pair<int, bool>> states;
  for (int id : BatchWindowControls) states.emplace_back(id, IsWindowEnabled(GetDlgItem(window, id)));
  return states;
}

// Runs in the place of a pair run, so the states are those of the main window in the middle of a
// run.
void RecordEnabledStates(TRunWindow& window) { EnabledDuringRun = EnabledStates(window.Handle()); }

TEST_F(ShellDispatcherTest, ControlsThatTakeNoCommandAreGreyedForTheRunsLength) {
  SetPairRunner(RecordEnabledStates);
  EnabledDuringRun.clear();
  WriteSettings({"UseBatchFile=1", "SelectSeparate=0"},
                "[Batch1]\nDirPair1=c:\\ d:\\\n[Batch2]\nDirPair1=d:\\ c:\\\n");
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  std::vector<std::pair<int, bool>> before, after;
  User.Then([&] {
    // Read in the same step just before the press, so the states differ only through the run.
    before = EnabledStates(Main().HWindow);
    Press(111);
  });
  User.Then([&] {
    after = EnabledStates(Main().HWindow);
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  const std::vector<std::pair<int, bool>> allEnabled = {
      {111, true}, {110, true}, {113, true}, {112, true}, {1, true}, {998, true}, {105, true}};
  // Kopl, Options, Edit, the batch combo box and Done are greyed; Help and the pair list
  // still answer.
  const std::vector<std::pair<int, bool>> duringRun = {
      {111, false}, {110, false}, {113, false}, {112, false}, {1, false}, {998, true}, {105, true}};
  EXPECT_EQ(before, allEnabled);
  EXPECT_EQ(EnabledDuringRun, duringRun);
  // The controls have to come back after the run, or the window could not be closed with Done.
  EXPECT_EQ(after, allEnabled);
}

// Real pair runs through the engine, with its confirmation dialogs.
class ShellRealRunTest : public TProgramTest {
 protected:
  void SetUp() override {
    MapDrive('D');
    // Each source folder has one file and each target folder is empty, so a pair copies one file
    // and asks for at most one confirmation. The text names its pair.
    for (int pair = 1; pair <= 5; ++pair) {
      const std::string dir = "p" + std::to_string(pair);
      WriteHostFile(HostFile('C', dir + "/NOTE.TXT"), "pair " + std::to_string(pair));
      MakeHostDir(HostFile('D', dir));
    }
  }
  bool Copied(int pair) const {
    return HostExists(HostFile('D', "p" + std::to_string(pair) + "/NOTE.TXT"));
  }
  // The paths are in capitals although the folders were made in small letters, so the run also
  // depends on names being matched without regard to case.
  std::string BatchOfFive() const {
    std::string text = "[Batch1]\nDescription=Five pairs\n";
    for (int pair = 1; pair <= 5; ++pair) {
      text += "DirPair" + std::to_string(pair) + "=C:\\P" + std::to_string(pair) + " D:\\P" +
              std::to_string(pair) + "\n";
    }
    return text;
  }
  int Confirmations() const {
    int count = 0;
    // The comparison adds 1 for each confirmation dialog and 0 for any other, such as "Done".
    for (const std::string& name : DialogTemplates()) count += name == "DIALOG_TRANSFERCONF";
    return count;
  }
};

TEST_F(ShellRealRunTest, SinglePairCopiesTheNewFileAndSaysDone) {
  // Add1To2 lets a file missing on the second side be copied there, and ConfirmEveryFile=0 keeps
  // the confirmation away, so "Done" is the only dialog.
  WriteSettings({"Add1To2=1", "KoplOnly=0", "ConfirmEveryFile=0", "Path1=c:\\p1", "Path2=d:\\p1"});
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] { Key(Qt::Key_Return); });  // "&Kopl" is the default button
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(Copied(1));
  EXPECT_EQ(ReadHostFile(HostFile('D', "p1/NOTE.TXT")).value_or(""), "pair 1");
  ASSERT_EQ(DialogTemplates(), (std::vector<std::string>{"DIALOG_DONE"}));
  const TTranscriptEntry done = User.Shown("ModalDialog")[0];
  EXPECT_EQ(done.Shown.Caption, "Done");
  EXPECT_NE(done.Shown.Owner, nullptr);
}

// Each pair of the run shows the status window as a new one: caption, template and empty
// texts; the window that served the run is gone once it ends, before "Done".
TEST_F(ShellRealRunTest, EveryPairOfARunShowsTheStatusWindowAfreshAndNoneOutlivesTheRun) {
  WriteSettings({"UseBatchFile=1", "SelectSeparate=0", "Add1To2=1", "KoplOnly=0",
                 "ConfirmEveryFile=0"},
                BatchOfFive());
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  // -1 tells a step that never ran from one that found no window left.
  int statusWindowsLeft = -1;
  User.Then([] { Press(111); });
  User.Then([&statusWindowsLeft] {
    statusWindowsLeft = 0;
    // Qt lists hidden top-level windows too, so a status window that was merely hidden would still
    // be counted.
    for (QWidget* window : QApplication::topLevelWidgets()) {
      statusWindowsLeft += window->windowTitle() == "Kopl Status";
    }
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_TRUE(Copied(1) && Copied(2) && Copied(3) && Copied(4) && Copied(5));
  const std::vector<TTranscriptEntry> shown = User.Shown("ModelessDialog");
  int statusShowings = 0;
  for (const TTranscriptEntry& entry : shown) {
    // The main window or others may be modeless as well; only the status window is counted.
    if (entry.Shown.TemplateName != "DIALOG_TRANSFERSTATUS") continue;
    ++statusShowings;
    EXPECT_EQ(entry.Shown.Caption, "Kopl Status");
    EXPECT_EQ(entry.Shown.Owner, nullptr);
    // 161 to 164 are the texts a run fills in. Finding them empty at every showing proves that
    // nothing is left from the pair before.
    const std::map<int, std::string> texts = {
        {151, "Cancel"}, {161, ""}, {162, ""}, {163, ""}, {164, ""}};
    EXPECT_EQ(entry.Texts, texts) << User.TranscriptText();
  }
  EXPECT_EQ(statusShowings, 5) << User.TranscriptText();
  EXPECT_EQ(statusWindowsLeft, 0);
}

TEST_F(ShellRealRunTest, NextDirectoryAtTheThirdPairGoesOnWithTheFourth) {
  WriteSettings({"UseBatchFile=1", "SelectSeparate=0", "Add1To2=1", "KoplOnly=0"}, BatchOfFive());
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  // Answers are used in the order they are scripted, so the third belongs to the third pair. 156
  // is Next Directory, which gives up that pair alone.
  User.OnDialog("DIALOG_TRANSFERCONF").Press(156);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] {
    EXPECT_EQ(Items(105).size(), 5u);
    EXPECT_EQ(Items(105)[0], "c:\\p1 d:\\p1");
    Press(111);
  });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  // All five pairs asked, so the skipped one did not end the batch.
  EXPECT_EQ(Confirmations(), 5);
  EXPECT_TRUE(Copied(1) && Copied(2) && Copied(4) && Copied(5));
  EXPECT_FALSE(Copied(3));
}

// The wait cursor of a run stays over the main window; every question and dialog of the
// run waits for the person and shows the arrow.
TEST_F(ShellRealRunTest, QuestionsAndDialogsOfARunShowTheArrow) {
  // The target is older than the source, so the run wants to replace it, and its mode 0444 makes
  // the write fail. That brings a message box into the run besides the two dialogs.
  WriteHostFile(HostFile('D', "p1/NOTE.TXT"), "older", 0444, timespec{1000000000, 0});
  WriteSettings({"Add1To2=1", "KoplOnly=0", "ConfirmEveryFile=1", "CreateBackup=0",
                 "Path1=c:\\p1", "Path2=d:\\p1"});
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  User.OnMessageBox("Error").Press(IDOK);  // the read-only target cannot be written
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] { Press(111); });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  bool waitWasSet = false;
  for (const TTranscriptEntry& entry : User.Transcript()) {
    if (entry.Kind != "MessageBox" && entry.Kind != "ModalDialog") continue;
    // Cursor is the one set by the program and CursorShown the one the person sees. At least one
    // entry must have the wait cursor set, or the arrow checks would prove nothing.
    waitWasSet = waitWasSet || entry.Cursor == wait;
    EXPECT_EQ(entry.CursorShown, arrow) << entry.Kind << " " << entry.Shown.Caption;
  }
  EXPECT_TRUE(waitWasSet) << "the run set its wait cursor under one of them\n" << User.TranscriptText();
  EXPECT_EQ(User.Shown("MessageBox").size(), 1u) << User.TranscriptText();
}

TEST_F(ShellRealRunTest, CancelKoplAtTheThirdPairEndsTheBatchThere) {
  WriteSettings({"UseBatchFile=1", "SelectSeparate=0", "Add1To2=1", "KoplOnly=0"}, BatchOfFive());
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  // 151 is Cancel. No answers follow for the fourth and fifth pair, since they must not ask.
  User.OnDialog("DIALOG_TRANSFERCONF").Press(151);
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] { Press(111); });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Confirmations(), 3);
  EXPECT_TRUE(Copied(1) && Copied(2));
  EXPECT_FALSE(Copied(3) || Copied(4) || Copied(5));
  // The flag is still set after the run, where the test can read it.
  EXPECT_EQ(Program.CancelRun, 1);
}

TEST_F(ShellRealRunTest, CancelToTheCreationQuestionEndsATreeRunAfterThatPair) {
  MakeHostDir(HostFile('C', "tree/a"));
  MakeHostDir(HostFile('C', "tree/b"));
  WriteSettings({"SelectSeparate=0", "UseDir1And=1", "Path1=c:\\tree", "Path2=d:\\"});
  User.OnMessageBox("Directory Path Invalid").Press(IDCANCEL);  // d:\tree is missing
  User.OnMessageBox("Directory Path Invalid", "Will End This Kopl Without Trying Further Directories")
      .Press(IDOK);
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] { Press(111); });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  // The question and its notice are the only boxes: the pairs for a and b, whose targets are
  // missing too, do not come up.
  EXPECT_EQ(User.Shown("MessageBox").size(), 2u) << User.TranscriptText();
  EXPECT_FALSE(HostExists(HostFile('D', "tree")));
}

// Each pair of a tree run puts back what its backups took away and it did not replace:
// Next Directory in c:\tree leaves d:\tree's file under its own name, while c:\tree\a's
// copy keeps the old file as its backup.
TEST_F(ShellRealRunTest, EachPairOfATreeRunLeavesTheFilesItSkippedUnderTheirNames) {
  for (const std::string dir : {"tree", "tree/a"}) {
    // The source is newer than the target in both folders, so each pair has a file to replace,
    // with a backup of the old one.
    WriteHostFile(HostFile('C', dir + "/MEMO.TXT"), "new", 0644, timespec{1600000000, 0});
    WriteHostFile(HostFile('D', dir + "/MEMO.TXT"), "old", 0644, timespec{1000000000, 0});
  }
  WriteSettings({"SelectSeparate=0", "UseDir1And=1", "Path1=c:\\tree", "Path2=d:\\",
                 "ConfirmEveryFile=1", "CreateBackup=1"});
  // Dir1 runs before its subdirectory, so Next Directory goes to c:\tree and the plain
  // confirmation to c:\tree\a.
  User.OnDialog("DIALOG_TRANSFERCONF").Press(156);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(1);
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] { Press(111); });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Confirmations(), 2) << User.TranscriptText();
  EXPECT_EQ(ReadHostFile(HostFile('D', "tree/MEMO.TXT")).value_or("<missing>"), "old");
  // The backup name for .TXT is .~TX. It must be gone here, as the old file has its own name
  // again, but must exist in tree\a, where the copy took that name.
  EXPECT_FALSE(HostExists(HostFile('D', "tree/MEMO.~TX")));
  EXPECT_EQ(ReadHostFile(HostFile('D', "tree/a/MEMO.TXT")).value_or("<missing>"), "new");
  EXPECT_EQ(ReadHostFile(HostFile('D', "tree/a/MEMO.~TX")).value_or("<missing>"), "old");
}

// Notes each drive flush with how many windows the person had seen by then.
class TFlushRecorder : public TFaultyFileServices {
 public:
  // Keeps a reference to the user, who therefore has to outlive the recorder.
  TFlushRecorder(TKernel inner, const TScriptedUser& user)
      : TFaultyFileServices(inner), User(user) {}
  TDosError FlushDrive(uint8_t drive) override {
    // The transcript's size at this moment fixes the flush in the order of windows. The call is
    // then passed on, so the run gets the result of the wrapped services.
    Flushes.emplace_back(drive, User.Transcript().size());
    return TFaultyFileServices::FlushDrive(drive);
  }
  std::vector<std::pair<uint8_t, size_t>> Flushes;

 private:
  const TScriptedUser& User;
};

TEST_F(ShellRealRunTest, ABatchFlushesEachDriveOnceBeforeItSaysDone) {
  WriteSettings({"UseBatchFile=1", "SelectSeparate=0", "Add1To2=1", "KoplOnly=0",
                 "ConfirmEveryFile=0"},
                BatchOfFive());
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] { Press(111); });
  User.Then([] { Press(1); });
  TFlushRecorder recorder(Services(), User);
  // Set before the program starts so that every flush passes through the recorder, and undone
  // before the recorder is destroyed.
  std::optional<TKernel> previous = SetKernel(recorder);
  EXPECT_EQ(RunProgram(), 0);
  SetKernel(previous);
  for (int pair = 1; pair <= 5; ++pair) EXPECT_TRUE(Copied(pair)) << pair;

  // Becomes the index of the "Done" entry, which equals the number of windows shown before it. If
  // there is none, it ends at the transcript's size and the assertion below stops the test.
  size_t done = 0;
  while (done < User.Transcript().size() && User.Transcript()[done].Shown.Caption != "Done") ++done;
  ASSERT_LT(done, User.Transcript().size()) << User.TranscriptText();
  // Five pairs touch the same two drives, so two flushes mean one per drive for the whole batch
  // and not one per pair.
  ASSERT_EQ(recorder.Flushes.size(), 2u);
  EXPECT_EQ(recorder.Flushes[0].first, 3);  // C:
  EXPECT_EQ(recorder.Flushes[1].first, 4);  // D:
  // A count no higher than the index of "Done" means that the dialog was not yet in the transcript
  // when the drive was flushed.
  for (const auto& [drive, seen] : recorder.Flushes) EXPECT_LE(seen, done) << int(drive);
}

}  // namespace
