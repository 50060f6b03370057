// Whole pair runs: the modes on both paths, the space check, every answer of the
// confirmations, the status dialogs, and no lost data under injected faults.
#include "sync/engine/pairrun.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/user/windefs.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/pairdialogs.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/sync/engine/enginetestkit.h"

namespace {

const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);

class PairRunTest : public TEngineTest {
 protected:
  void SetUp() override {
    TEngineTest::SetUp();
    Confirm(0);
    Backups(0);
  }
  void Confirm(int16_t on) {
    Settings.Options.ConfirmEveryFile = on;
    Settings.DirDefaults.ConfirmEveryFile = on;
  }
  void Backups(int16_t on) {
    Settings.Options.CreateBackup = on;
    Settings.DirDefaults.CreateBackup = on;
  }
  // One file of each kind: newer in Dir1, newer in Dir2, only in Dir1, only in Dir2, equal.
  void PutEveryKind() {
    Put(1, "A.TXT", "A new in 1", New);
    Put(2, "A.TXT", "A old in 2", Old);
    Put(1, "B.TXT", "B old in 1", Old);
    Put(2, "B.TXT", "B new in 2", New);
    Put(1, "C.TXT", "C only in 1", Old);
    Put(2, "D.TXT", "D only in 2", Old);
    Put(1, "E.TXT", "E same", Old);
    Put(2, "E.TXT", "E same", Old);
  }
  std::vector<std::string> Templates() {
    std::vector<std::string> names;
    for (const TShownDialog& d : Boxes.Dialogs) names.push_back(d.TemplateName);
    return names;
  }
  void ExpectEnded() {
    EXPECT_EQ(Engine.StatusDialog, nullptr);
    EXPECT_FALSE(Window.Table1.Names);
    EXPECT_FALSE(Window.Table2.Names);
  }
  std::set<std::string> Listing(int side) {
    std::vector<std::string> names = HostNames(side == 1 ? Dir1Host : Dir2Host);
    return {names.begin(), names.end()};
  }
};

// The outcome of a mode on one path, from the five kinds of file.
struct TModeRow {
  const char* Name;
  int16_t KoplOnly, Add1To2, AddBothWays, CleanUp, Confirm;
  const char* A2;  // what Dir2's A.TXT holds afterwards
  const char* B1;
  const char* B2;
  const char* C2;
  const char* D1;
  const char* D2;
};

TEST_F(PairRunTest, EveryModeTakesItsPhasesOnBothPaths) {
  const char* missing = "<missing>";
  const TModeRow rows[] = {
      {"KoplOnly direct", 1, 0, 0, 0, 0, "A new in 1", "B new in 2", "B new in 2", missing,
       missing, "D only in 2"},
      {"KoplOnly confirmed", 1, 0, 0, 0, 1, "A new in 1", "B new in 2", "B new in 2", missing,
       missing, "D only in 2"},
      {"Add1To2 direct", 0, 1, 0, 0, 0, "A new in 1", "B new in 2", "B new in 2", "C only in 1",
       missing, "D only in 2"},
      {"Add1To2 confirmed", 0, 1, 0, 0, 1, "A new in 1", "B new in 2", "B new in 2",
       "C only in 1", missing, "D only in 2"},
      {"AddBothWays direct", 0, 0, 1, 0, 0, "A new in 1", "B new in 2", "B new in 2",
       "C only in 1", "D only in 2", "D only in 2"},
      {"AddBothWays confirmed", 0, 0, 1, 0, 1, "A new in 1", "B new in 2", "B new in 2",
       "C only in 1", "D only in 2", "D only in 2"},
      // Clean-up asks even with confirmations off; Dir1's older B replaces Dir2's newer one.
      {"CleanUp", 0, 0, 0, 1, 0, "A new in 1", "B old in 1", "B old in 1", "C only in 1",
       missing, missing},
  };
  for (const TModeRow& row : rows) {
    PutEveryKind();
    Mode(row.KoplOnly, row.Add1To2, row.AddBothWays, row.CleanUp);
    Confirm(row.Confirm);
    Boxes.Dialogs.clear();
    Boxes.Modeless.clear();
    RunPair(Window);
    EXPECT_EQ(Content(2, "A.TXT"), row.A2) << row.Name;
    EXPECT_EQ(Content(1, "B.TXT"), row.B1) << row.Name;
    EXPECT_EQ(Content(2, "B.TXT"), row.B2) << row.Name;
    EXPECT_EQ(Content(2, "C.TXT"), row.C2) << row.Name;
    EXPECT_EQ(Content(1, "D.TXT"), row.D1) << row.Name;
    EXPECT_EQ(Content(2, "D.TXT"), row.D2) << row.Name;
    EXPECT_EQ(Content(1, "E.TXT"), "E same") << row.Name;
    EXPECT_TRUE(Boxes.Shown.empty()) << row.Name << ": " << Boxes.Shown[0].Text;
    const bool asks = row.Confirm == 1 || row.CleanUp == 1;
    EXPECT_EQ(Boxes.Modeless, asks ? std::vector<std::string>{}
                                   : std::vector<std::string>{"DIALOG_TRANSFERSTATUS"})
        << row.Name;
    EXPECT_EQ(Boxes.Dialogs.empty(), !asks) << row.Name;
    ExpectEnded();
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
      unlink(HostOf(1, name).c_str());
      unlink(HostOf(2, name).c_str());
    }
  }
}

TEST_F(PairRunTest, TheConfirmationsComeInPhaseOrderWithTheirTexts) {
  PutEveryKind();
  Mode(0, 0, 1, 0);
  Confirm(1);
  RunPair(Window);
  ASSERT_EQ(Boxes.Dialogs.size(), 4u);
  // A: Dir1 to Dir2; B: Dir2 to Dir1; C and D: the files without partner.
  EXPECT_EQ(Boxes.Dialogs[0].Texts[0], "c:\\work\\A.TXT");
  EXPECT_EQ(Boxes.Dialogs[0].Texts[2], "d:\\work\\A.TXT");
  EXPECT_EQ(Boxes.Dialogs[1].Texts[0], "d:\\work\\B.TXT");
  EXPECT_EQ(Boxes.Dialogs[1].Texts[2], "c:\\work\\B.TXT");
  EXPECT_EQ(Boxes.Dialogs[2].Texts[0], "c:\\work\\C.TXT");
  EXPECT_EQ(Boxes.Dialogs[3].Texts[0], "d:\\work\\D.TXT");
  for (const TShownDialog& d : Boxes.Dialogs) {
    EXPECT_EQ(d.TemplateName, "DIALOG_TRANSFERCONF");
    EXPECT_EQ(d.Caption, "Kopl Confirmation");
    EXPECT_EQ(d.Owner, Window.Handle());
  }
  // Without backups each line describes the file at its own path.
  EXPECT_EQ(Boxes.Dialogs[0].Texts[1], "07/09/21   10:11:12 AM         10 Bytes");
  EXPECT_EQ(Boxes.Dialogs[0].Texts[3], "01/01/19   08:00:00 AM         10 Bytes");
}

TEST_F(PairRunTest, WithBackupsTheTargetsKeepTheirOldContentUnderTheTildeName) {
  PutEveryKind();
  Mode(1, 0, 0, 0);
  Backups(1);
  RunPair(Window);
  EXPECT_EQ(Content(2, "A.TXT"), "A new in 1");
  EXPECT_EQ(Content(2, "A.~TX"), "A old in 2");
  EXPECT_EQ(Content(1, "B.TXT"), "B new in 2");
  EXPECT_EQ(Content(1, "B.~TX"), "B old in 1");
  EXPECT_FALSE(Exists(1, "E.~TX"));
  EXPECT_EQ(Boxes.Modeless,
            (std::vector<std::string>{"DIALOG_BACKUPSTATUS", "DIALOG_TRANSFERSTATUS"}));
}

TEST_F(PairRunTest, ClearingUpMakesNoBackupEvenWhenBackupsAreOn) {
  PutEveryKind();
  Mode(0, 0, 0, 1);
  Backups(1);
  RunPair(Window);
  EXPECT_EQ(Listing(2), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "E.TXT"}));
  EXPECT_EQ(Templates(),
            (std::vector<std::string>{"DIALOG_TRANSFERCONF", "DIALOG_REVERSETRANSFERCONF",
                                      "DIALOG_TRANSFERCONF", "DIALOG_DELETECONF"}));
  const TShownDialog& reverse = Boxes.Dialogs[1];
  EXPECT_EQ(reverse.Caption, "Kopl CleanUp Confirmation");
  EXPECT_EQ(reverse.Texts[0], "c:\\work\\B.TXT");
  EXPECT_EQ(reverse.Texts[2], "d:\\work\\B.TXT");
  EXPECT_EQ(Boxes.Dialogs[3].Texts[0], "d:\\work\\D.TXT");
  EXPECT_EQ(Boxes.Dialogs[3].Texts[2], "");
}

TEST_F(PairRunTest, ASecondRunOfThePairDoesNothing) {
  PutEveryKind();
  Mode(0, 0, 1, 0);
  RunPair(Window);
  Boxes.Modeless.clear();
  const std::set<std::string> first1 = Listing(1), first2 = Listing(2);
  TFaultyFileServices counting(Services());
  TFileServices* previous = SetFileServices(&counting);
  RunPair(Window);
  SetFileServices(previous);
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_TRUE(Boxes.Modeless.empty());
  EXPECT_EQ(counting.Calls(TFileOp::Create), 0);
  EXPECT_EQ(counting.Calls(TFileOp::Rename), 0);
  EXPECT_EQ(counting.Calls(TFileOp::DiskFree), 0);
  EXPECT_EQ(Listing(1), first1);
  EXPECT_EQ(Listing(2), first2);
  ExpectEnded();
}

TEST_F(PairRunTest, EqualStampsWithDifferentSizesCopyNothing) {
  Put(1, "SAME.TXT", "short", Old);
  Put(2, "SAME.TXT", "rather longer", Old);
  RunPair(Window);
  EXPECT_EQ(Content(2, "SAME.TXT"), "rather longer");
  EXPECT_EQ(Content(1, "SAME.TXT"), "short");
  EXPECT_TRUE(Boxes.Modeless.empty());
}

TEST_F(PairRunTest, OnlyUnpartneredFilesInKoplOnlyEndAfterTheSpaceCheckWithoutADialog) {
  Put(1, "C.TXT", "only here", Old);
  TFaultyFileServices counting(Services());
  TFileServices* previous = SetFileServices(&counting);
  RunPair(Window);
  SetFileServices(previous);
  EXPECT_EQ(counting.Calls(TFileOp::DiskFree), 2);
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_TRUE(Boxes.Modeless.empty());
  EXPECT_TRUE(Boxes.Dialogs.empty());
  EXPECT_FALSE(Exists(2, "C.TXT"));
}

struct TSpaceRow {
  int Side;  // the side whose only file needs room on the other drive
  int64_t Free;
  const char* Message;  // nullptr: the run goes on
};

TEST_F(PairRunTest, TheSpaceCheckWantsTwoPercentMoreThanItWrites) {
  const TSpaceRow rows[] = {
      {1, 999'999,
       "The D Drive Has Insufficient Space For The File Operations Related To The C:\\WORK "
       "Directory.  This Directory Will Not Be Kopled."},
      {1, 1'000'000, nullptr},
      {2, 999'999,
       "The C Drive Has Insufficient Space For The File Operations Related To The D:\\WORK "
       "Directory.  This Directory Will Not Be Kopled."},
      {2, 1'000'000, nullptr},
  };
  Mode(0, 0, 1, 0);
  for (const TSpaceRow& row : rows) {
    Program = {};
    Boxes.Shown.clear();
    const std::string name = row.Side == 1 ? "ONE.DAT" : "TWO.DAT";
    Put(row.Side, name, std::string(980'000, 's'), Old);
    TFaultyFileServices faulty(Services());
    faulty.SetFreeBytes(row.Side == 1 ? 'D' : 'C', row.Free);
    faulty.SetFreeBytes(row.Side == 1 ? 'C' : 'D', 1'000'000'000);
    TFileServices* previous = SetFileServices(&faulty);
    RunPair(Window);
    SetFileServices(previous);
    const int other = 3 - row.Side;
    if (row.Message == nullptr) {
      EXPECT_TRUE(Boxes.Shown.empty()) << row.Free;
      EXPECT_TRUE(Exists(other, name)) << row.Free;
    } else {
      ASSERT_EQ(Boxes.Shown.size(), 1u);
      EXPECT_EQ(Boxes.Shown[0].Text, row.Message);
      EXPECT_EQ(Boxes.Shown[0].Caption, "Insufficient Disk Space");
      EXPECT_EQ(Boxes.Shown[0].Flags, MB_ICONINFORMATION);
      EXPECT_EQ(Boxes.Shown[0].Owner, nullptr);
      EXPECT_EQ(Program.AbortPair, 1);
      EXPECT_FALSE(Exists(other, name));
    }
    ExpectEnded();
    unlink(HostOf(1, name).c_str());
    unlink(HostOf(2, name).c_str());
    unlink(HostOf(other, name).c_str());
  }
}

TEST_F(PairRunTest, NeedsBeyondThirtyTwoBitsAreCountedWhole) {
  Mode(0, 1, 0, 0);
  Put(1, "HUGE.DAT", "", Old);
  ASSERT_EQ(truncate(HostOf(1, "HUGE.DAT").c_str(), int64_t{5} << 30), 0);
  SetHostTime(HostOf(1, "HUGE.DAT"), Old);
  TFaultyFileServices faulty(Services());
  faulty.SetFreeBytes('D', int64_t{4} << 30);
  TFileServices* previous = SetFileServices(&faulty);
  RunPair(Window);
  SetFileServices(previous);
  EXPECT_EQ(Engine.Need2, int64_t{5} << 30);
  EXPECT_EQ(Boxes.Count("Insufficient Disk Space"), 1);
  EXPECT_FALSE(Exists(2, "HUGE.DAT"));
}

// One answer to the first of two transfer questions.
struct TAnswerRow {
  int Id;
  const char* Name;
  int Questions;      // transfer questions asked in all
  bool FirstCopied;
  bool SecondCopied;
  int16_t AbortPair, CancelRun;
};

TEST_F(PairRunTest, EveryAnswerOfTheTransferConfirmation) {
  const TAnswerRow rows[] = {
      {Answer::Ok, "OK", 2, true, true, 0, 0},
      {Answer::NextFile, "Next File", 2, false, true, 0, 0},
      {Answer::Escape, "Escape", 2, false, true, 0, 0},
      {Answer::CancelKopl, "Cancel Kopl", 1, false, false, 1, 1},
      {Answer::NextDirectory, "Next Directory", 1, false, false, 0, 0},
      {Answer::OkToAll, "OK To All", 1, true, true, 0, 0},
  };
  Confirm(1);
  for (const TAnswerRow& row : rows) {
    Put(1, "ONE.TXT", "one new", New);
    Put(2, "ONE.TXT", "one old", Old);
    Put(1, "TWO.TXT", "two new", New);
    Put(2, "TWO.TXT", "two old", Old);
    Program = {};
    Boxes.Dialogs.clear();
    Boxes.Modeless.clear();
    Boxes.Press(row.Id);
    RunPair(Window);
    EXPECT_EQ(static_cast<int>(Boxes.Dialogs.size()), row.Questions) << row.Name;
    const std::string first = Boxes.Dialogs.empty() ? "" : Boxes.Dialogs[0].Texts[0];
    const bool oneFirst = first == "c:\\work\\ONE.TXT";
    const std::string& firstName = oneFirst ? "ONE.TXT" : "TWO.TXT";
    const std::string& secondName = oneFirst ? "TWO.TXT" : "ONE.TXT";
    EXPECT_EQ(Content(2, firstName).find("new") != std::string::npos, row.FirstCopied) << row.Name;
    EXPECT_EQ(Content(2, secondName).find("new") != std::string::npos, row.SecondCopied)
        << row.Name;
    EXPECT_EQ(Program.AbortPair, row.AbortPair) << row.Name;
    EXPECT_EQ(Program.CancelRun, row.CancelRun) << row.Name;
    EXPECT_EQ(Boxes.Modeless.size(), row.Id == Answer::OkToAll ? 1u : 0u) << row.Name;
    EXPECT_TRUE(Boxes.Shown.empty()) << row.Name;
    ExpectEnded();
  }
}

TEST_F(PairRunTest, DeletePairAsksAboutTheDir1FileFirst) {
  Confirm(1);
  Put(1, "PAIR.TXT", "new", New);
  Put(2, "PAIR.TXT", "old", Old);
  Boxes.Press(Answer::DeletePair);
  Boxes.Answer("Delete Confirmation", IDYES);
  Boxes.Answer("Delete Confirmation", IDNO);
  RunPair(Window);
  ASSERT_EQ(Boxes.Count("Delete Confirmation"), 2);
  EXPECT_EQ(Boxes.Shown[0].Text, "Erase The File c:\\work\\PAIR.TXT ?");
  EXPECT_EQ(Boxes.Shown[1].Text, "Erase The File d:\\work\\PAIR.TXT ?");
  EXPECT_FALSE(Exists(1, "PAIR.TXT"));
  EXPECT_EQ(Content(2, "PAIR.TXT"), "old");
}

TEST_F(PairRunTest, NextFileAfterABackupLeavesOnlyTheBackupName) {
  Confirm(1);
  Backups(1);
  Put(1, "REPORT.DOC", "new", New);
  Put(2, "REPORT.DOC", "old", Old);
  Boxes.Press(Answer::NextFile);
  RunPair(Window);
  EXPECT_FALSE(Exists(2, "REPORT.DOC"));
  EXPECT_EQ(Content(2, "REPORT.~DO"), "old");
  // Both lines describe the Dir1 file, as its partner now bears the backup name.
  ASSERT_EQ(Boxes.Dialogs.size(), 1u);
  EXPECT_EQ(Boxes.Dialogs[0].Texts[1], Boxes.Dialogs[0].Texts[3]);
  EXPECT_NE(Boxes.Dialogs[0].Texts[1], "");
}

TEST_F(PairRunTest, OkToAllHoldsForThisPairOnly) {
  Confirm(1);
  Put(1, "ONE.TXT", "new", New);
  Put(1, "TWO.TXT", "new", New);
  Mode(0, 1, 0, 0);
  Boxes.Press(Answer::OkToAll);
  RunPair(Window);
  EXPECT_EQ(Boxes.Dialogs.size(), 1u);
  EXPECT_EQ(Engine.StatusDialog, nullptr);
  unlink(HostOf(2, "ONE.TXT").c_str());
  unlink(HostOf(2, "TWO.TXT").c_str());
  RunPair(Window);
  EXPECT_EQ(Boxes.Dialogs.size(), 3u);
}

TEST_F(PairRunTest, CleanUpOkToAllForCopiesDoesNotCoverDeletions) {
  Mode(0, 0, 0, 1);
  Put(1, "NEW1.TXT", "n1", New);
  Put(1, "NEW2.TXT", "n2", New);
  Put(2, "GONE1.TXT", "g1", Old);
  Put(2, "GONE2.TXT", "g2", Old);
  Put(2, "GONE3.TXT", "g3", Old);
  Boxes.Press(Answer::OkToAll);    // the first copy
  Boxes.Press(Answer::NextFile);   // the first deletion
  Boxes.Press(Answer::DeleteAll);  // the second deletion, and the third without asking
  std::vector<void*> statusAtPump;
  Boxes.OnPumped = [&] { statusAtPump.push_back(Engine.StatusDialog); };
  RunPair(Window);
  Boxes.OnPumped = nullptr;
  EXPECT_EQ(Templates(), (std::vector<std::string>{"DIALOG_TRANSFERCONF", "DIALOG_DELETECONF",
                                                   "DIALOG_DELETECONF"}));
  EXPECT_EQ(Boxes.Modeless,
            (std::vector<std::string>{"DIALOG_TRANSFERSTATUS", "DIALOG_DELETESTATUS"}));
  EXPECT_EQ(Listing(2).size(), 3u);  // both new files and the skipped one
  EXPECT_TRUE(Exists(2, "NEW1.TXT"));
  EXPECT_TRUE(Exists(2, "NEW2.TXT"));
  ExpectEnded();
}

TEST_F(PairRunTest, EveryAnswerOfTheDeleteConfirmation) {
  const TAnswerRow rows[] = {
      {Answer::Ok, "OK", 2, true, true, 0, 0},
      {Answer::NextFile, "Next File", 2, false, true, 0, 0},
      {Answer::Escape, "Escape", 2, false, true, 0, 0},
      {Answer::CancelKopl, "Cancel CleanUp", 1, false, false, 1, 1},
      {Answer::NextDirectory, "Next Directory", 1, false, false, 0, 0},
      {Answer::DeleteAll, "OK To All", 1, true, true, 0, 0},
  };
  Mode(0, 0, 0, 1);
  for (const TAnswerRow& row : rows) {
    Put(2, "ONE.TXT", "one", Old);
    Put(2, "TWO.TXT", "two", Old);
    Program = {};
    Boxes.Dialogs.clear();
    Boxes.Press(row.Id);
    RunPair(Window);
    ASSERT_EQ(static_cast<int>(Boxes.Dialogs.size()), row.Questions) << row.Name;
    const std::string firstName = Boxes.Dialogs[0].Texts[0].substr(8);
    const std::string secondName = firstName == "ONE.TXT" ? "TWO.TXT" : "ONE.TXT";
    EXPECT_EQ(!Exists(2, firstName), row.FirstCopied) << row.Name;
    EXPECT_EQ(!Exists(2, secondName), row.SecondCopied) << row.Name;
    EXPECT_EQ(Program.AbortPair, row.AbortPair) << row.Name;
    EXPECT_EQ(Program.CancelRun, row.CancelRun) << row.Name;
    ExpectEnded();
  }
}

TEST_F(PairRunTest, CancelInTheStatusDialogEndsThePairAndTheRun) {
  Mode(0, 1, 0, 0);
  for (const char* name : {"F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT"}) Put(1, name, name, Old);
  int pumps = 0;
  Boxes.OnPumped = [&] {
    if (Engine.StatusDialog == nullptr || ++pumps != 1) return;
    HWND status = Engine.StatusDialog->HWindow;
    SendMessage(status, WM_COMMAND, MakeWParam(151, BN_CLICKED),
                reinterpret_cast<LPARAM>(GetDlgItem(status, 151)));
  };
  RunPair(Window);
  Boxes.OnPumped = nullptr;
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_EQ(Program.CancelRun, 1);
  EXPECT_EQ(Listing(2).size(), 1u);
  ExpectEnded();
}

TEST_F(PairRunTest, TheStatusDialogShowsEachCopy) {
  Mode(0, 1, 0, 0);
  Put(1, "SHOWN.TXT", "x", Old);
  std::vector<std::string> seen;
  Boxes.OnPumped = [&] {
    if (Engine.StatusDialog == nullptr) return;
    char text[128];
    GetDlgItemText(Engine.StatusDialog->HWindow, 161, text, sizeof text);
    seen.push_back(text);
    GetDlgItemText(Engine.StatusDialog->HWindow, 163, text, sizeof text);
    seen.push_back(text);
  };
  RunPair(Window);
  Boxes.OnPumped = nullptr;
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], "c:\\work\\SHOWN.TXT");
  EXPECT_EQ(seen[1], "d:\\work\\SHOWN.TXT");
}

TEST_F(PairRunTest, ACopyErrorAnsweredCancelEndsThePairButNotTheRun) {
  Mode(0, 1, 0, 0);
  Put(1, "F1.TXT", "1", Old);
  Put(1, "F2.TXT", "2", Old);
  TFaultyFileServices faulty(Services());
  faulty.WriteProtect('D');
  TFileServices* previous = SetFileServices(&faulty);
  Boxes.Answer("Error", IDCANCEL);
  RunPair(Window);
  SetFileServices(previous);
  EXPECT_EQ(Boxes.Count("Error"), 1);
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_EQ(Program.CancelRun, 0);
  ExpectEnded();
}

TEST_F(PairRunTest, NextDirectoryLeavesTheTablesReleasedAndNoDialogOpen) {
  Confirm(1);
  Mode(0, 0, 1, 0);
  Put(1, "A.TXT", "a", New);
  Put(2, "B.TXT", "b", New);
  Boxes.Press(Answer::NextDirectory);
  RunPair(Window);
  EXPECT_EQ(Boxes.Dialogs.size(), 1u);
  EXPECT_FALSE(Exists(1, "B.TXT"));
  EXPECT_EQ(Program.AbortPair, 0);
  EXPECT_EQ(Program.CancelRun, 0);
  ExpectEnded();
}

TEST_F(PairRunTest, ARunThatCopiedFlushesBothDrives) {
  Mode(0, 1, 0, 0);
  Put(1, "A.TXT", "a", New);
  TFaultyFileServices counting(Services());
  TFileServices* previous = SetFileServices(&counting);
  RunPair(Window);
  SetFileServices(previous);
  EXPECT_EQ(counting.Calls(TFileOp::Flush), 2);
}

TEST_F(PairRunTest, DebugModeReportsTheRunsSteps) {
  Program.DebugMode = 1;
  Put(1, "A.TXT", "a", New);
  Put(2, "A.TXT", "a", Old);
  RunPair(Window);
  std::vector<std::string> captions;
  for (const TShownBox& box : Boxes.Shown) captions.push_back(box.Caption);
  ASSERT_FALSE(Boxes.Shown.empty());
  EXPECT_EQ(Boxes.Shown.front().Text, "No OPTIONS.UPD File");
  for (const char* caption : {"NumExtensions", "CreateBackup1", "CreateBackup2"}) {
    EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end()) << caption;
  }
  for (const TShownBox& box : Boxes.Shown) {
    if (box.Caption == "CreateBackup1") {
      EXPECT_EQ(box.Text, " 1");
    }
    if (box.Caption == "CreateBackup2") {
      EXPECT_EQ(box.Text, " 2");
    }
  }
}

TEST_F(PairRunTest, NothingToDoIsReportedOnlyInDebugMode) {
  Put(1, "A.TXT", "a", Old);
  Put(2, "A.TXT", "a", Old);
  RunPair(Window);
  EXPECT_TRUE(Boxes.Shown.empty());
  Program.DebugMode = 1;
  RunPair(Window);
  EXPECT_EQ(Boxes.Count("Kopl Status"), 1);
  for (const TShownBox& box : Boxes.Shown) {
    if (box.Caption != "Kopl Status") continue;
    EXPECT_EQ(box.Text,
              "Under current option set, no files need updating between c:\\work and d:\\work");
  }
}

// Every write point of a run with backups, copies both ways and new files, failed once in
// turn: whatever the user answers, no file loses its content.
TEST_F(PairRunTest, NoDataIsLostWhateverWritePointFails) {
  struct TOriginal {
    int Side;
    std::string Name, Content, Backup, Replacement;
  };
  const std::vector<TOriginal> originals = {
      {1, "A.TXT", "A new in 1", "", ""},
      {2, "A.TXT", "A old in 2", "A.~TX", "A new in 1"},
      {1, "B.TXT", "B old in 1", "B.~TX", "B new in 2"},
      {2, "B.TXT", "B new in 2", "", ""},
      {1, "C.TXT", "C only in 1", "", ""},
      {2, "D.TXT", "D only in 2", "", ""},
      {2, "C.~TX", "read-only backup in the way", "", ""},
      {1, "B.~TX", "older backup", "", ""},
  };
  const TFileOp ops[] = {TFileOp::Create,  TFileOp::Write,    TFileOp::Close,
                         TFileOp::CopyData, TFileOp::CopyFTime, TFileOp::Rename,
                         TFileOp::Erase,   TFileOp::SetFAttr, TFileOp::Open,
                         TFileOp::Read};
  Mode(0, 0, 1, 0);
  Backups(1);
  int faultsSeen = 0;
  for (TFileOp op : ops) {
    for (int nth = 1; nth <= 6; ++nth) {
      for (int answer : {IDOK, IDCANCEL}) {
        for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "A.~TX", "B.~TX", "C.~TX"}) {
          for (int side : {1, 2}) {
            chmod(HostOf(side, name).c_str(), 0644);
            unlink(HostOf(side, name).c_str());
          }
        }
        for (const TOriginal& o : originals) Put(o.Side, o.Name, o.Content, o.Name == "B.TXT" && o.Side == 2 ? New : (o.Name == "A.TXT" && o.Side == 1 ? New : Old));
        chmod(HostOf(2, "C.~TX").c_str(), 0444);
        Program = {};
        Boxes.Shown.clear();
        for (int i = 0; i < 8; ++i) Boxes.Answer("Error", answer);
        TFaultyFileServices faulty(Services());
        faulty.Fail(op, DosError::WriteFault, TFaultTarget::Any(), nth);
        TFileServices* previous = SetFileServices(&faulty);
        RunPair(Window);
        SetFileServices(previous);
        faultsSeen += faulty.FaultsInjected();
        const std::string where = std::string(FileOpName(op)) + " #" + std::to_string(nth) +
                                  (answer == IDOK ? " OK" : " Cancel");
        for (const TOriginal& o : originals) {
          const std::string now = Content(o.Side, o.Name);
          const bool kept = now == o.Content;
          const bool backedUp = !o.Backup.empty() && Content(o.Side, o.Backup) == o.Content;
          const bool replaced = !o.Replacement.empty() && now == o.Replacement;
          // An older backup is meant to give way to the new one.
          const bool superseded = o.Name == "B.~TX" && Content(1, "B.~TX") == "B old in 1";
          EXPECT_TRUE(kept || backedUp || replaced || superseded)
              << where << ": " << o.Side << " " << o.Name << " holds " << now;
        }
        ExpectEnded();
      }
    }
  }
  EXPECT_GT(faultsSeen, 40);
}

}  // namespace
