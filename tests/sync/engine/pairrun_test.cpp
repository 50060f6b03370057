// Whole pair runs: the modes on both paths, the space check, every answer of the
// confirmations, the status dialogs, and no lost data under injected faults.
#include "sync/engine/pairrun.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kernel/codepage.h"
#include "user/messagequeue.h"
#include "user/windefs.h"
#include "sync/engine/enginestate.h"
#include "sync/engine/pairdialogs.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"
#include "tests/support/files/faultyfiles.h"
#include "tests/support/rowname.h"
#include "tests/sync/engine/enginetest.h"

namespace {

// Local times, because the dialogs show a stamp as local date and time and the tests compare that
// text. Both have even seconds, which a DOS file time, kept in steps of two seconds, holds
// exactly.
const timespec Old = LocalTime(2019, 1, 1, 8, 0, 0);
const timespec New = LocalTime(2021, 7, 9, 10, 11, 12);

// The part of a copy failure's message that offers OK or Cancel.
const char* const GoOn = "  Press OK To Continue With The Rest Of The Files In This Directory";

class EnginePairRunTest : public TEngineTest {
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
  // The text of a control of the n-th confirmation the user was shown.
  static std::string Shown(const TScriptedUser& user, size_t n, int id) {
    const std::vector<TTranscriptEntry> dialogs = user.Shown("ModalDialog");
    if (n >= dialogs.size()) return "<not shown>";
    auto text = dialogs[n].Texts.find(id);
    return text == dialogs[n].Texts.end() ? "<no control>" : text->second;
  }
  void ExpectEnded() {
    EXPECT_EQ(Engine.StatusDialog, nullptr);
    EXPECT_FALSE(Window.Table1.Names);
    EXPECT_FALSE(Window.Table2.Names);
  }
  // Removes the files of these names from both directories, for the next row of a table.
  void RemoveFromBoth(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      unlink(HostOf(1, name).c_str());
      unlink(HostOf(2, name).c_str());
    }
  }
  std::set<std::string> Listing(int side) {
    std::vector<std::string> names = HostNames(side == 1 ? Dir1Host : Dir2Host);
    return {names.begin(), names.end()};
  }
};

// The outcome of a mode on one path, from the five kinds of file.
struct TModeRow {
  const char* Name;
  // The first four go to Mode() in this order and Confirm to the confirmation switch. In the
  // fields after them the letter is the file and the digit the side, so D1 is what Dir1's D.TXT
  // holds after the run.
  int16_t KoplOnly, Add1To2, AddBothWays, CleanUp, Confirm;
  const char* A2;  // what Dir2's A.TXT holds afterwards
  const char* B1;
  const char* B2;
  const char* C2;
  const char* D1;
  const char* D2;
  std::vector<std::string> Questions;  // the confirmations, each answered OK
};

std::vector<TModeRow> ModeRows() {
  const char* missing = "<missing>";
  const std::string transfer = "DIALOG_TRANSFERCONF";
  return {
      {"KoplOnly direct", 1, 0, 0, 0, 0, "A new in 1", "B new in 2", "B new in 2", missing,
       missing, "D only in 2", {}},
      {"KoplOnly confirmed", 1, 0, 0, 0, 1, "A new in 1", "B new in 2", "B new in 2", missing,
       missing, "D only in 2", {transfer, transfer}},
      {"Add1To2 direct", 0, 1, 0, 0, 0, "A new in 1", "B new in 2", "B new in 2", "C only in 1",
       missing, "D only in 2", {}},
      {"Add1To2 confirmed", 0, 1, 0, 0, 1, "A new in 1", "B new in 2", "B new in 2",
       "C only in 1", missing, "D only in 2", {transfer, transfer, transfer}},
      {"AddBothWays direct", 0, 0, 1, 0, 0, "A new in 1", "B new in 2", "B new in 2",
       "C only in 1", "D only in 2", "D only in 2", {}},
      {"AddBothWays confirmed", 0, 0, 1, 0, 1, "A new in 1", "B new in 2", "B new in 2",
       "C only in 1", "D only in 2", "D only in 2", {transfer, transfer, transfer, transfer}},
      // Clean-up asks even with confirmations off; Dir1's older B replaces Dir2's newer one.
      {"CleanUp", 0, 0, 0, 1, 0, "A new in 1", "B old in 1", "B old in 1", "C only in 1",
       missing, missing,
       {transfer, "DIALOG_REVERSETRANSFERCONF", transfer, "DIALOG_DELETECONF"}},
  };
}

// Each row in a pair of directories of its own.
class EnginePairRunModeTest : public EnginePairRunTest,
                              public ::testing::WithParamInterface<TModeRow> {};

TEST_P(EnginePairRunModeTest, EveryModeTakesItsPhasesOnBothPaths) {
  const TModeRow& row = GetParam();
  PutEveryKind();
  Mode(row.KoplOnly, row.Add1To2, row.AddBothWays, row.CleanUp);
  Confirm(row.Confirm);
  TScriptedUser user;
  for (const std::string& question : row.Questions) user.OnDialog(question.c_str()).Press(IDOK);
  RunPair(Window);
  EXPECT_EQ(Content(2, "A.TXT"), row.A2) << row.Name;
  EXPECT_EQ(Content(1, "B.TXT"), row.B1) << row.Name;
  EXPECT_EQ(Content(2, "B.TXT"), row.B2) << row.Name;
  EXPECT_EQ(Content(2, "C.TXT"), row.C2) << row.Name;
  EXPECT_EQ(Content(1, "D.TXT"), row.D1) << row.Name;
  EXPECT_EQ(Content(2, "D.TXT"), row.D2) << row.Name;
  EXPECT_EQ(Content(1, "E.TXT"), "E same") << row.Name;
  EXPECT_TRUE(BoxesShown(user).empty()) << row.Name << "\n" << user.TranscriptText();
  EXPECT_EQ(ModalTemplates(user), row.Questions) << row.Name;
  EXPECT_EQ(ModelessTemplates(user), row.Questions.empty()
                                         ? std::vector<std::string>{"DIALOG_TRANSFERSTATUS"}
                                         : std::vector<std::string>{})
      << row.Name;
  ExpectEnded();
}

INSTANTIATE_TEST_SUITE_P(Modes, EnginePairRunModeTest, ::testing::ValuesIn(ModeRows()),
                         [](const ::testing::TestParamInfo<TModeRow>& info) {
                           return RowName(info.param.Name);
                         });

TEST_F(EnginePairRunTest, TheConfirmationsComeInPhaseOrderWithTheirTexts) {
  PutEveryKind();
  Mode(0, 0, 1, 0);
  Confirm(1);
  for (int question = 0; question < 4; ++question) User.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK);
  RunPair(Window);
  const std::vector<TTranscriptEntry> dialogs = User.Shown("ModalDialog");
  ASSERT_EQ(dialogs.size(), 4u);
  // A: Dir1 to Dir2; B: Dir2 to Dir1; C and D: the files without partner.
  EXPECT_EQ(Shown(User, 0, IdFromPath), "c:\\work\\A.TXT");
  EXPECT_EQ(Shown(User, 0, IdToPath), "d:\\work\\A.TXT");
  EXPECT_EQ(Shown(User, 1, IdFromPath), "d:\\work\\B.TXT");
  EXPECT_EQ(Shown(User, 1, IdToPath), "c:\\work\\B.TXT");
  EXPECT_EQ(Shown(User, 2, IdFromPath), "c:\\work\\C.TXT");
  EXPECT_EQ(Shown(User, 3, IdFromPath), "d:\\work\\D.TXT");
  for (const TTranscriptEntry& d : dialogs) {
    EXPECT_EQ(d.Shown.TemplateName, "DIALOG_TRANSFERCONF");
    EXPECT_EQ(d.Shown.Caption, "Kopl Confirmation");
    EXPECT_EQ(d.Shown.Owner, Window.Handle());
  }
  // Without backups each line describes the file at its own path.
  EXPECT_EQ(Shown(User, 0, IdFromLine), "07/09/21   10:11:12 AM         10 Bytes");
  EXPECT_EQ(Shown(User, 0, IdToLine), "01/01/19   08:00:00 AM         10 Bytes");
  EXPECT_TRUE(BoxesShown(User).empty());
}

TEST_F(EnginePairRunTest, WithBackupsTheTargetsKeepTheirOldContentUnderTheTildeName) {
  PutEveryKind();
  Mode(1, 0, 0, 0);
  Backups(1);
  RunPair(Window);
  EXPECT_EQ(Content(2, "A.TXT"), "A new in 1");
  EXPECT_EQ(Content(2, "A.~TX"), "A old in 2");
  EXPECT_EQ(Content(1, "B.TXT"), "B new in 2");
  EXPECT_EQ(Content(1, "B.~TX"), "B old in 1");
  EXPECT_FALSE(Exists(1, "E.~TX"));
  EXPECT_EQ(ModelessTemplates(User),
            (std::vector<std::string>{"DIALOG_BACKUPSTATUS", "DIALOG_TRANSFERSTATUS"}));
  EXPECT_TRUE(ModalTemplates(User).empty());
  EXPECT_TRUE(BoxesShown(User).empty());
}

// REPORT.DOC and REPORT.DOX share the backup name REPORT.~DO. The backup this run made of
// the first is never given up for the second, which is copied over without one, as after
// every failed backup; a backup left by an earlier run is replaced as ever.
TEST_F(EnginePairRunTest, ABackupMadeInThisRunIsNeverReplacedByAnother) {
  Backups(1);
  for (int targetSide : {2, 1}) {
    Program = {};
    const int sourceSide = 3 - targetSide;
    Put(sourceSide, "REPORT.DOC", "new doc", New);
    Put(targetSide, "REPORT.DOC", "old doc", Old);
    Put(sourceSide, "REPORT.DOX", "new dox", New);
    Put(targetSide, "REPORT.DOX", "old dox", Old);
    Put(targetSide, "REPORT.~DO", "backup of an earlier run", Old);
    TScriptedUser user;
    user.OnMessageBox("Error", "Cannot Back Up File").Press(IDOK);
    RunPair(Window);
    const std::vector<TShownWindow> boxes = BoxesShown(user);
    ASSERT_EQ(boxes.size(), 1u) << targetSide;
    EXPECT_EQ(boxes[0].Flags, MB_ICONEXCLAMATION);
    EXPECT_EQ(Content(targetSide, "REPORT.~DO"), "old doc") << targetSide;
    EXPECT_EQ(Content(targetSide, "REPORT.DOC"), "new doc") << targetSide;
    EXPECT_EQ(Content(targetSide, "REPORT.DOX"), "new dox") << targetSide;
    EXPECT_EQ(Listing(targetSide),
              (std::set<std::string>{"REPORT.DOC", "REPORT.DOX", "REPORT.~DO"}))
        << targetSide;
    // The next run's backups replace this run's.
    Put(sourceSide, "REPORT.DOC", "newest doc", LocalTime(2022, 1, 1, 0, 0, 0));
    RunPair(Window);
    EXPECT_EQ(Content(targetSide, "REPORT.~DO"), "new doc") << targetSide;
    EXPECT_EQ(Content(targetSide, "REPORT.DOC"), "newest doc") << targetSide;
    for (const char* name : {"REPORT.DOC", "REPORT.DOX", "REPORT.~DO"}) {
      unlink(HostOf(1, name).c_str());
      unlink(HostOf(2, name).c_str());
    }
  }
}

TEST_F(EnginePairRunTest, ClearingUpMakesNoBackupEvenWhenBackupsAreOn) {
  PutEveryKind();
  Mode(0, 0, 0, 1);
  Backups(1);
  const std::vector<std::string> questions = {"DIALOG_TRANSFERCONF", "DIALOG_REVERSETRANSFERCONF",
                                              "DIALOG_TRANSFERCONF", "DIALOG_DELETECONF"};
  for (const std::string& question : questions) User.OnDialog(question.c_str()).Press(IDOK);
  RunPair(Window);
  EXPECT_EQ(Listing(2), (std::set<std::string>{"A.TXT", "B.TXT", "C.TXT", "E.TXT"}));
  EXPECT_EQ(ModalTemplates(User), questions);
  const std::vector<TTranscriptEntry> dialogs = User.Shown("ModalDialog");
  ASSERT_EQ(dialogs.size(), 4u);
  EXPECT_EQ(dialogs[1].Shown.Caption, "Kopl CleanUp Confirmation");
  EXPECT_EQ(Shown(User, 1, IdFromPath), "c:\\work\\B.TXT");
  EXPECT_EQ(Shown(User, 1, IdToPath), "d:\\work\\B.TXT");
  EXPECT_EQ(Shown(User, 3, IdFromPath), "d:\\work\\D.TXT");
  EXPECT_EQ(Shown(User, 3, IdToPath), "<no control>");
  EXPECT_TRUE(ModelessTemplates(User).empty());
}

// A copy keeps its source's stamp, so the next run finds the pair equal, on either path.
TEST_F(EnginePairRunTest, ASecondRunOfThePairDoesNothing) {
  for (int16_t confirmed : {int16_t{0}, int16_t{1}}) {
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT", "D.TXT", "E.TXT"}) {
      unlink(HostOf(1, name).c_str());
      unlink(HostOf(2, name).c_str());
    }
    PutEveryKind();
    Mode(0, 0, 1, 0);
    Confirm(confirmed);
    {
      TScriptedUser user;
      if (confirmed == 1) user.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::OkToAll);
      RunPair(Window);
      EXPECT_EQ(ModelessTemplates(user), std::vector<std::string>{"DIALOG_TRANSFERSTATUS"});
    }
    const std::set<std::string> first1 = Listing(1), first2 = Listing(2);
    EXPECT_EQ(first1, first2);
    TScriptedUser second;
    TFaultyFileServices counting(Services());
    std::optional<TKernel> previous = SetKernel(counting);
    RunPair(Window);
    SetKernel(previous);
    EXPECT_EQ(Program.AbortPair, 1);
    EXPECT_TRUE(second.Transcript().empty()) << second.TranscriptText();
    EXPECT_EQ(counting.Calls(TFileOp::Create), 0);
    EXPECT_EQ(counting.Calls(TFileOp::Rename), 0);
    EXPECT_EQ(counting.Calls(TFileOp::DiskFree), 0);
    EXPECT_EQ(Listing(1), first1);
    EXPECT_EQ(Listing(2), first2);
    ExpectEnded();
  }
}

// Accented names in UTF-8 and in Latin-1 bytes are paired by their DOS names; what a run
// makes is made in UTF-8 (a name in letters Windows-1252 lacks under its own bytes), and
// the next run finds every file paired and copies nothing.
TEST_F(EnginePairRunTest, AccentedNamesInEitherViewArePairedAndCopiedOnce) {
  const std::string latin1 = "\xFC" "ber.txt";  // not UTF-8: seen byte for byte
  const std::string cyrillic = "Мир.txt";        // outside Windows-1252: byte for byte
  Put(1, "Übung.txt", "utf-8 in 1", Old);
  Put(1, latin1, "latin-1 in 1", Old);
  Put(1, cyrillic, "cyrillic in 1", Old);
  Put(1, "été.txt", "utf-8, older in 1", Old);
  Put(2, "\xE9t\xE9.txt", "latin-1, newer in 2", New);
  Put(1, "Ärger.txt", "clash, utf-8", Old);
  Put(1, "\xC4rger.txt", "clash, latin-1", Old);
  Mode(0, 0, 1, 0);
  Confirm(1);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK).Always();
  RunPair(Window);
  std::set<std::string> asked;
  for (size_t i = 0; i < User.Shown("ModalDialog").size(); ++i) {
    asked.insert(Shown(User, i, IdFromPath) + " > " + Shown(User, i, IdToPath));
  }
  const std::string dosCyrillic = cyrillic;  // its bytes, read as Windows-1252
  EXPECT_EQ(asked, (std::set<std::string>{
                       "c:\\work\\\xDC" "bung.txt > d:\\work\\\xDC" "bung.txt",
                       "c:\\work\\\xFC" "ber.txt > d:\\work\\\xFC" "ber.txt",
                       "c:\\work\\" + dosCyrillic + " > d:\\work\\" + dosCyrillic,
                       "d:\\work\\\xE9t\xE9.txt > c:\\work\\\xE9t\xE9.txt"}));
  EXPECT_TRUE(BoxesShown(User).empty()) << User.TranscriptText();
  EXPECT_EQ(Listing(1), (std::set<std::string>{"Übung.txt", latin1, cyrillic, "été.txt",
                                               "Ärger.txt", "\xC4rger.txt"}));
  EXPECT_EQ(Listing(2), (std::set<std::string>{"Übung.txt", "über.txt", cyrillic,
                                               "\xE9t\xE9.txt"}));
  EXPECT_EQ(Content(2, "über.txt"), "latin-1 in 1");
  EXPECT_EQ(Content(2, cyrillic), "cyrillic in 1");
  EXPECT_EQ(Content(1, "été.txt"), "latin-1, newer in 2");
  EXPECT_EQ(Content(1, "Ärger.txt"), "clash, utf-8");
  EXPECT_EQ(Content(1, "\xC4rger.txt"), "clash, latin-1");

  const std::set<std::string> first1 = Listing(1), first2 = Listing(2);
  TScriptedUser second;
  TFaultyFileServices counting(Services());
  std::optional<TKernel> previous = SetKernel(counting);
  RunPair(Window);
  SetKernel(previous);
  EXPECT_TRUE(second.Transcript().empty()) << second.TranscriptText();
  EXPECT_EQ(counting.Calls(TFileOp::Create), 0);
  EXPECT_EQ(counting.Calls(TFileOp::Rename), 0);
  EXPECT_EQ(Listing(1), first1);
  EXPECT_EQ(Listing(2), first2);
  ExpectEnded();
}

// A host name that ends in a dot has no DOS name that reaches it: such files are not part
// of the pair, and a run neither reports them nor touches them.
TEST_F(EnginePairRunTest, FilesWhoseHostNamesEndInADotAreLeftAlone) {
  Put(1, "dot.", "dot in 1", New);
  Put(1, "x.y.", "x.y. in 1", New);
  Put(2, "x.y", "x.y in 2", Old);
  Put(1, "PLAIN.TXT", "plain", Old);
  Mode(0, 0, 1, 0);
  RunPair(Window);
  EXPECT_TRUE(BoxesShown(User).empty()) << User.TranscriptText();
  EXPECT_EQ(Listing(1), (std::set<std::string>{"dot.", "x.y.", "x.y", "PLAIN.TXT"}));
  EXPECT_EQ(Listing(2), (std::set<std::string>{"x.y", "PLAIN.TXT"}));
  EXPECT_EQ(Content(1, "dot."), "dot in 1");
  EXPECT_EQ(Content(1, "x.y."), "x.y. in 1");
  EXPECT_EQ(Content(2, "x.y"), "x.y in 2");
  EXPECT_EQ(Content(1, "x.y"), "x.y in 2");
  ExpectEnded();
}

TEST_F(EnginePairRunTest, EqualStampsWithDifferentSizesCopyNothing) {
  Put(1, "SAME.TXT", "short", Old);
  Put(2, "SAME.TXT", "rather longer", Old);
  RunPair(Window);
  EXPECT_EQ(Content(2, "SAME.TXT"), "rather longer");
  EXPECT_EQ(Content(1, "SAME.TXT"), "short");
  EXPECT_TRUE(User.Transcript().empty());
}

TEST_F(EnginePairRunTest, OnlyUnpartneredFilesInKoplOnlyEndAfterTheSpaceCheckWithoutADialog) {
  Put(1, "C.TXT", "only here", Old);
  TFaultyFileServices counting(Services());
  std::optional<TKernel> previous = SetKernel(counting);
  RunPair(Window);
  SetKernel(previous);
  EXPECT_EQ(counting.Calls(TFileOp::DiskFree), 2);
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_TRUE(User.Transcript().empty());
  EXPECT_FALSE(Exists(2, "C.TXT"));
}

struct TSpaceRow {
  int Side;  // the side whose only file needs room on the other drive
  int64_t Free;
  const char* Message;  // nullptr: the run goes on
};

TEST_F(EnginePairRunTest, TheSpaceCheckWantsTwoPercentMoreThanItWrites) {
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
    TScriptedUser user;
    if (row.Message != nullptr) user.OnMessageBox("Insufficient Disk Space", row.Message).Press(IDOK);
    const std::string name = row.Side == 1 ? "ONE.DAT" : "TWO.DAT";
    Put(row.Side, name, std::string(980'000, 's'), Old);
    TFaultyFileServices faulty(Services());
    faulty.SetFreeBytes(row.Side == 1 ? 'D' : 'C', row.Free);
    faulty.SetFreeBytes(row.Side == 1 ? 'C' : 'D', 1'000'000'000);
    std::optional<TKernel> previous = SetKernel(faulty);
    RunPair(Window);
    SetKernel(previous);
    const int other = 3 - row.Side;
    const std::vector<TShownWindow> boxes = BoxesShown(user);
    if (row.Message == nullptr) {
      EXPECT_TRUE(boxes.empty()) << row.Free;
      EXPECT_TRUE(Exists(other, name)) << row.Free;
      EXPECT_EQ(ModelessTemplates(user), std::vector<std::string>{"DIALOG_TRANSFERSTATUS"});
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].Text, row.Message);
      EXPECT_EQ(boxes[0].Caption, "Insufficient Disk Space");
      EXPECT_EQ(boxes[0].Flags, MB_ICONINFORMATION);
      EXPECT_EQ(boxes[0].Owner, nullptr);
      EXPECT_EQ(Program.AbortPair, 1);
      EXPECT_FALSE(Exists(other, name));
      EXPECT_TRUE(ModelessTemplates(user).empty());
    }
    ExpectEnded();
    unlink(HostOf(1, name).c_str());
    unlink(HostOf(2, name).c_str());
    unlink(HostOf(other, name).c_str());
  }
}

// Writes are all or nothing: the old file stands until its replacement is whole, so every
// copy needs its whole size free on the drive it writes to, with or without backups, and
// clean-up writes only to Dir2 (its new files and its older files over newer ones).
struct TNeedRow {
  const char* Name;
  int16_t KoplOnly, CleanUp, Backups;
  int NewerSide;          // 1 or 2: the side of the 1.3 MB newer file; 0: no pair
  bool OnlyInDir1;        // a file of 980 000 bytes that only Dir1 has
  int64_t FreeC, FreeD;
  int ShortSide;          // 0: the run goes on; else the side whose drive falls short
  const char* Question;   // the confirmation a run that goes on asks, or nullptr
};

TEST_F(EnginePairRunTest, EveryCopyNeedsItsWholeSizeOnTheDriveItWritesTo) {
  constexpr int64_t Plenty = 1'000'000'000;
  const TNeedRow rows[] = {
      // A 2 MB drive holding the 1.2 MB old file has 800 000 bytes free.
      {"replacing in Dir2", 1, 0, 0, 1, false, Plenty, 800'000, 2, nullptr},
      {"replacing in Dir2 with backups", 1, 0, 1, 1, false, Plenty, 800'000, 2, nullptr},
      {"replacing in Dir2 with room", 1, 0, 0, 1, false, Plenty, 1'327'000, 0, nullptr},
      {"replacing in Dir1", 1, 0, 0, 2, false, 800'000, Plenty, 1, nullptr},
      {"clean-up copy of a new file", 0, 1, 0, 0, true, Plenty, 999'999, 2, nullptr},
      {"clean-up copy of a new file with room", 0, 1, 0, 0, true, Plenty, 1'000'000, 0,
       "DIALOG_TRANSFERCONF"},
      {"clean-up older file over a newer one", 0, 1, 0, 2, false, Plenty, 800'000, 2, nullptr},
      {"clean-up writes nothing to Dir1", 0, 1, 0, 2, false, 0, Plenty, 0,
       "DIALOG_REVERSETRANSFERCONF"},
  };
  for (const TNeedRow& row : rows) {
    Program = {};
    Mode(row.KoplOnly, 0, 0, row.CleanUp);
    Backups(row.Backups);
    const std::string older(1'200'000, 'o'), newer(1'300'000, 'n'), only(980'000, 'c');
    if (row.NewerSide != 0) {
      Put(row.NewerSide, "BIG.DAT", newer, New);
      Put(3 - row.NewerSide, "BIG.DAT", older, Old);
    }
    if (row.OnlyInDir1) Put(1, "ONLY.DAT", only, Old);
    TScriptedUser user;
    if (row.ShortSide == 1) {
      user.OnMessageBox("Insufficient Disk Space",
                        "The C Drive Has Insufficient Space For The File Operations Related To "
                        "The D:\\WORK Directory.  This Directory Will Not Be Kopled.")
          .Press(IDOK);
    } else if (row.ShortSide == 2) {
      user.OnMessageBox("Insufficient Disk Space",
                        "The D Drive Has Insufficient Space For The File Operations Related To "
                        "The C:\\WORK Directory.  This Directory Will Not Be Kopled.")
          .Press(IDOK);
    }
    if (row.Question != nullptr) user.OnDialog(row.Question).Press(IDOK);
    TFaultyFileServices faulty(Services());
    faulty.SetFreeBytes('C', row.FreeC);
    faulty.SetFreeBytes('D', row.FreeD);
    std::optional<TKernel> previous = SetKernel(faulty);
    RunPair(Window);
    SetKernel(previous);
    EXPECT_EQ(BoxesShown(user).size(), row.ShortSide != 0 ? 1u : 0u) << row.Name;
    EXPECT_EQ(Program.AbortPair, row.ShortSide != 0 ? 1 : 0) << row.Name;
    // Clean-up's older Dir1 file goes over the newer one; otherwise the newer goes over.
    const std::string bigAfter = row.CleanUp == 1 ? older : newer;
    if (row.NewerSide != 0) {
      const int written = row.CleanUp == 1 ? 2 : 3 - row.NewerSide;
      EXPECT_EQ(Content(written, "BIG.DAT"), row.ShortSide != 0 ? (row.CleanUp == 1 ? newer : older)
                                                                : bigAfter)
          << row.Name;
    }
    if (row.OnlyInDir1) {
      EXPECT_EQ(Exists(2, "ONLY.DAT"), row.ShortSide == 0) << row.Name;
    }
    ExpectEnded();
    for (const char* name : {"BIG.DAT", "BIG.~DA", "ONLY.DAT"}) {
      unlink(HostOf(1, name).c_str());
      unlink(HostOf(2, name).c_str());
    }
  }
}

TEST_F(EnginePairRunTest, NeedsBeyondThirtyTwoBitsAreCountedWhole) {
  Mode(0, 1, 0, 0);
  Put(1, "HUGE.DAT", "", Old);
  ASSERT_EQ(truncate(HostOf(1, "HUGE.DAT").c_str(), int64_t{5} << 30), 0);
  SetHostTime(HostOf(1, "HUGE.DAT"), Old);
  TFaultyFileServices faulty(Services());
  faulty.SetFreeBytes('D', int64_t{4} << 30);
  std::optional<TKernel> previous = SetKernel(faulty);
  User.OnMessageBox("Insufficient Disk Space",
                    "The D Drive Has Insufficient Space For The File Operations Related To The "
                    "C:\\WORK Directory.  This Directory Will Not Be Kopled.")
      .Press(IDOK);
  RunPair(Window);
  SetKernel(previous);
  EXPECT_EQ(Engine.Need2, int64_t{5} << 30);
  EXPECT_EQ(BoxesShown(User).size(), 1u);
  EXPECT_FALSE(Exists(2, "HUGE.DAT"));
}

// Every file a pair writes takes whole allocation units of the drive it goes to: forty
// files of 10 000 bytes and one of 300 000 take 42 clusters of 256 KB, 11 010 048 bytes,
// on a stick whose 700 000 bytes of files would fit many times over.
struct TClusterRow {
  int64_t Unit;  // Dir2's drive's
  int64_t Free;
  bool Refused;
};

TEST_F(EnginePairRunTest, SmallFilesOnLargeClustersNeedWholeClusters) {
  constexpr int64_t Cluster = 262'144;
  const TClusterRow rows[] = {
      {1, 8'126'464, false},         // counted in bytes, as a 31-cluster stick would not hold
      {Cluster, 8'126'464, true},    // the 8 MB stick
      {Cluster, 11'234'743, false},  // 42 clusters and 2 %
      {Cluster, 11'234'742, true},
  };
  Mode(0, 1, 0, 0);
  for (const TClusterRow& row : rows) {
    const std::string label = std::to_string(row.Unit) + " " + std::to_string(row.Free);
    Program = {};
    for (int i = 0; i < 40; ++i) Put(1, "F" + std::to_string(i) + ".DAT", std::string(10'000, 'f'), Old);
    Put(1, "BIG.DAT", std::string(300'000, 'b'), Old);
    TScriptedUser user;
    if (row.Refused) {
      user.OnMessageBox("Insufficient Disk Space",
                        "The D Drive Has Insufficient Space For The File Operations Related To "
                        "The C:\\WORK Directory.  This Directory Will Not Be Kopled.")
          .Press(IDOK);
    }
    TFaultyFileServices faulty(Services());
    faulty.SetFreeBytes('C', 1'000'000'000);
    faulty.SetFreeBytes('D', row.Free);
    faulty.SetAllocationUnit('D', row.Unit);
    std::optional<TKernel> previous = SetKernel(faulty);
    RunPair(Window);
    SetKernel(previous);
    EXPECT_EQ(Engine.Need2, row.Unit == 1 ? 700'000 : 42 * Cluster) << label;
    EXPECT_EQ(BoxesShown(user).size(), row.Refused ? 1u : 0u) << label << user.TranscriptText();
    EXPECT_EQ(Program.AbortPair, row.Refused ? 1 : 0) << label;
    EXPECT_EQ(Listing(2).size(), row.Refused ? 0u : 41u) << label;
    EXPECT_EQ(faulty.Calls(TFileOp::Create), row.Refused ? 0 : 41) << label;
    ExpectEnded();
    for (const std::string& name : Listing(2)) unlink(HostOf(2, name).c_str());
  }
}

// The same on a real drive: a RAM drive of 1 MB, 256 pages of 4 KB, where every file of
// 100 bytes takes a page. 200 of them fit; 280 do not, though their 28 000 bytes would.
TEST_F(EnginePairRunTest, ManySmallFilesCountTheBlocksTheyTakeOnARealDrive) {
  const std::string drive = DriveDir('D');
  if (mount("koplmate-test", drive.c_str(), "tmpfs", 0, "size=1m") != 0) {
    GTEST_SKIP() << "no tmpfs mount (" << strerror(errno) << ")";
  }
  struct TUnmount {
    const std::string& Dir;
    ~TUnmount() { EXPECT_EQ(umount2(Dir.c_str(), MNT_DETACH), 0); }
  } unmount{drive};
  MakeHostDir(Dir2Host);
  ASSERT_EQ(AllocationUnit(4), 4096);
  Mode(0, 1, 0, 0);
  for (int files : {200, 280}) {
    const bool refused = files > 256;
    Program = {};
    for (int i = 0; i < files; ++i) Put(1, "F" + std::to_string(i) + ".TXT", std::string(100, 'f'), Old);
    TScriptedUser user;
    if (refused) {
      user.OnMessageBox("Insufficient Disk Space",
                        "The D Drive Has Insufficient Space For The File Operations Related To "
                        "The C:\\WORK Directory.  This Directory Will Not Be Kopled.")
          .Press(IDOK);
    }
    RunPair(Window);
    EXPECT_EQ(Engine.Need2, files * int64_t{4096}) << files;
    EXPECT_EQ(BoxesShown(user).size(), refused ? 1u : 0u) << files << user.TranscriptText();
    EXPECT_EQ(Listing(2).size(), refused ? 0u : static_cast<size_t>(files)) << files;
    ExpectEnded();
    for (const std::string& name : Listing(1)) unlink(HostOf(1, name).c_str());
    for (const std::string& name : Listing(2)) unlink(HostOf(2, name).c_str());
  }
}

// Each copy counts on the drive it goes to, in that drive's unit: C: of 4 KB blocks, D: of
// 64 KB clusters. A newer in Dir1 (5 000 bytes over 1 000), B newer in Dir2 (70 000 over
// Dir1's 3 000), C only in Dir1 (100), D only in Dir2 (200 000). No drive has room, so the
// run ends at the check.
struct TUnitRow {
  const char* Name;
  int16_t KoplOnly, Add1To2, AddBothWays, CleanUp;
  int64_t UnitC, UnitD;
  int64_t Need1, Need2;
};

TEST_F(EnginePairRunTest, EachCopyCountsInTheUnitOfTheDriveItWritesTo) {
  constexpr int64_t K4 = 4096, K64 = 65'536;
  const TUnitRow rows[] = {
      {"kopl only, in bytes", 1, 0, 0, 0, 1, 1, 70'000, 5'000},
      {"kopl only", 1, 0, 0, 0, K4, K64, 18 * K4, K64},
      {"add to Dir2", 0, 1, 0, 0, K4, K64, 18 * K4, 2 * K64},
      {"add both ways", 0, 0, 1, 0, K4, K64, 18 * K4 + 49 * K4, 2 * K64},
      // Dir1's older B goes over Dir2's newer one, so it too counts in D:'s unit.
      {"clean-up", 0, 0, 0, 1, K4, K64, 0, 3 * K64},
  };
  for (const TUnitRow& row : rows) {
    Program = {};
    Put(1, "A.TXT", std::string(5'000, 'a'), New);
    Put(2, "A.TXT", std::string(1'000, 'a'), Old);
    Put(1, "B.TXT", std::string(3'000, 'b'), Old);
    Put(2, "B.TXT", std::string(70'000, 'b'), New);
    Put(1, "C.TXT", std::string(100, 'c'), Old);
    Put(2, "D.TXT", std::string(200'000, 'd'), Old);
    Mode(row.KoplOnly, row.Add1To2, row.AddBothWays, row.CleanUp);
    TScriptedUser user;
    user.OnMessageBox("Insufficient Disk Space").Press(IDOK);
    TFaultyFileServices faulty(Services());
    faulty.SetFreeBytes('C', 0);
    faulty.SetFreeBytes('D', 0);
    faulty.SetAllocationUnit('C', row.UnitC);
    faulty.SetAllocationUnit('D', row.UnitD);
    std::optional<TKernel> previous = SetKernel(faulty);
    RunPair(Window);
    SetKernel(previous);
    EXPECT_EQ(Engine.Need1, row.Need1) << row.Name;
    EXPECT_EQ(Engine.Need2, row.Need2) << row.Name;
    EXPECT_EQ(BoxesShown(user).size(), 1u) << row.Name;
    EXPECT_EQ(faulty.Calls(TFileOp::Create), 0) << row.Name;
    ExpectEnded();
  }
}

// One answer to the first of two questions of the same kind; a second question, if it
// comes, is answered OK.
struct TAnswerRow {
  int Id;
  const char* Name;
  int Questions;      // questions asked in all
  bool FirstDone;     // the first file was copied (or deleted)
  bool SecondDone;
  int16_t AbortPair, CancelRun;
  bool StatusShown;   // the status dialog took over after the answer
};

// Escape is a key and not a button, so it cannot be sent with Press() like the other answers. The
// tables of answers can thus name it by its id as they do the rest.
void Give(TDialogScript script, int id) {
  if (id == Answer::Escape) {
    script.PressEscape();
  } else {
    script.Press(id);
  }
}

// Escape counts as Next File: the first file is skipped and the second still asked about. Cancel
// and Next Directory both leave the two files alone, and the flags tell them apart: Cancel sets
// AbortPair and CancelRun, Next Directory neither. OK To All copies both after one question and
// opens the status dialog for the rest.
const TAnswerRow CopyAnswers[] = {
    {Answer::Ok, "OK", 2, true, true, 0, 0, false},
    {Answer::NextFile, "Next File", 2, false, true, 0, 0, false},
    {Answer::Escape, "Escape", 2, false, true, 0, 0, false},
    {Answer::CancelKopl, "Cancel", 1, false, false, 1, 1, false},
    {Answer::NextDirectory, "Next Directory", 1, false, false, 0, 0, false},
    {Answer::OkToAll, "OK To All", 1, true, true, 0, 0, true},
};

// The transfer confirmation between two newer Dir1 files, and the clean-up's reverse
// confirmation between two older Dir1 files that replace newer ones in Dir2.
TEST_F(EnginePairRunTest, EveryAnswerOfTheTransferAndReverseConfirmations) {
  struct TKind {
    const char* Template;
    int16_t CleanUp;
    timespec Dir1Stamp, Dir2Stamp;
  };
  const TKind kinds[] = {{"DIALOG_TRANSFERCONF", 0, New, Old},
                         {"DIALOG_REVERSETRANSFERCONF", 1, Old, New}};
  Confirm(1);
  for (const TKind& kind : kinds) {
    Mode(kind.CleanUp == 1 ? 0 : 1, 0, 0, kind.CleanUp);
    for (const TAnswerRow& row : CopyAnswers) {
      const std::string where = std::string(kind.Template) + " " + row.Name;
      Put(1, "ONE.TXT", "one from 1", kind.Dir1Stamp);
      Put(2, "ONE.TXT", "one in 2", kind.Dir2Stamp);
      Put(1, "TWO.TXT", "two from 1", kind.Dir1Stamp);
      Put(2, "TWO.TXT", "two in 2", kind.Dir2Stamp);
      Program = {};
      TScriptedUser user;
      Give(user.OnDialog(kind.Template), row.Id);
      if (row.Questions == 2) user.OnDialog(kind.Template).Press(IDOK);
      RunPair(Window);
      EXPECT_EQ(ModalTemplates(user), std::vector<std::string>(row.Questions, kind.Template))
          << where;
      const std::string first = Shown(user, 0, IdFromPath);
      ASSERT_TRUE(first == "c:\\work\\ONE.TXT" || first == "c:\\work\\TWO.TXT") << where << first;
      const std::string firstName = first.substr(8);
      const std::string secondName = firstName == "ONE.TXT" ? "TWO.TXT" : "ONE.TXT";
      EXPECT_EQ(Content(2, firstName).find("from 1") != std::string::npos, row.FirstDone) << where;
      EXPECT_EQ(Content(2, secondName).find("from 1") != std::string::npos, row.SecondDone)
          << where;
      EXPECT_EQ(Program.AbortPair, row.AbortPair) << where;
      EXPECT_EQ(Program.CancelRun, row.CancelRun) << where;
      EXPECT_EQ(ModelessTemplates(user), row.StatusShown
                                             ? std::vector<std::string>{"DIALOG_TRANSFERSTATUS"}
                                             : std::vector<std::string>{})
          << where;
      EXPECT_TRUE(BoxesShown(user).empty()) << where;
      ExpectEnded();
    }
  }
}

TEST_F(EnginePairRunTest, DeletePairAsksAboutTheDir1FileFirst) {
  Confirm(1);
  Put(1, "PAIR.TXT", "new", New);
  Put(2, "PAIR.TXT", "old", Old);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::DeletePair);
  User.OnMessageBox("Delete Confirmation", "Erase The File c:\\work\\PAIR.TXT ?").Press(IDYES);
  User.OnMessageBox("Delete Confirmation", "Erase The File d:\\work\\PAIR.TXT ?").Press(IDNO);
  RunPair(Window);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Text, "Erase The File c:\\work\\PAIR.TXT ?");
  EXPECT_EQ(boxes[1].Text, "Erase The File d:\\work\\PAIR.TXT ?");
  EXPECT_FALSE(Exists(1, "PAIR.TXT"));
  EXPECT_EQ(Content(2, "PAIR.TXT"), "old");
  ExpectEnded();
}

// With backups every target stands under its backup name before the first question. Each
// line describes the file of its own side where it stands, so that the old file can be
// told from the new one, and Next File leaves the target as it was, under its own name.
// Before, the skipped target kept only its backup name, so that Kopl Matching Files Only
// never found it again, and both lines described the newer file.
TEST_F(EnginePairRunTest, NextFileAfterABackupLeavesTheTargetUnderItsOwnName) {
  Confirm(1);
  Backups(1);
  for (int newerSide : {1, 2}) {
    const int olderSide = 3 - newerSide;
    Put(newerSide, "REPORT.DOC", "new", New);
    Put(olderSide, "REPORT.DOC", "old version", Old);
    TScriptedUser user;
    user.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::NextFile);
    RunPair(Window);
    EXPECT_EQ(Content(olderSide, "REPORT.DOC"), "old version") << newerSide;
    EXPECT_EQ(Listing(olderSide), std::set<std::string>{"REPORT.DOC"}) << newerSide;
    EXPECT_EQ(Listing(newerSide), std::set<std::string>{"REPORT.DOC"}) << newerSide;
    ASSERT_EQ(ModalTemplates(user).size(), 1u) << newerSide;
    // The dialog names the newer file first and the one it would replace second.
    EXPECT_EQ(Shown(user, 0, IdFromLine), "07/09/21   10:11:12 AM          3 Bytes") << newerSide;
    EXPECT_EQ(Shown(user, 0, IdToLine), "01/01/19   08:00:00 AM         11 Bytes") << newerSide;
    EXPECT_EQ(ModelessTemplates(user), std::vector<std::string>{"DIALOG_BACKUPSTATUS"});
    ExpectEnded();
    RemoveFromBoth({"REPORT.DOC"});
  }
}

TEST_F(EnginePairRunTest, OkToAllHoldsForThisPairOnly) {
  Confirm(1);
  Put(1, "ONE.TXT", "new", New);
  Put(1, "TWO.TXT", "new", New);
  Mode(0, 1, 0, 0);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::OkToAll);
  RunPair(Window);
  EXPECT_EQ(ModalTemplates(User).size(), 1u);
  EXPECT_EQ(Engine.StatusDialog, nullptr);
  EXPECT_TRUE(Exists(2, "ONE.TXT"));
  EXPECT_TRUE(Exists(2, "TWO.TXT"));
  unlink(HostOf(2, "ONE.TXT").c_str());
  unlink(HostOf(2, "TWO.TXT").c_str());
  // The next run asks about each file again.
  User.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK);
  RunPair(Window);
  EXPECT_EQ(ModalTemplates(User).size(), 3u);
  EXPECT_TRUE(Exists(2, "ONE.TXT"));
  EXPECT_TRUE(Exists(2, "TWO.TXT"));
}

TEST_F(EnginePairRunTest, CleanUpOkToAllForCopiesDoesNotCoverDeletions) {
  Mode(0, 0, 0, 1);
  Put(1, "NEW1.TXT", "n1", New);
  Put(1, "NEW2.TXT", "n2", New);
  Put(2, "GONE1.TXT", "g1", Old);
  Put(2, "GONE2.TXT", "g2", Old);
  Put(2, "GONE3.TXT", "g3", Old);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::OkToAll);   // the first copy
  User.OnDialog("DIALOG_DELETECONF").Press(Answer::NextFile);    // the first deletion
  User.OnDialog("DIALOG_DELETECONF").Press(Answer::DeleteAll);   // the second, and the third
  RunPair(Window);
  EXPECT_EQ(ModalTemplates(User), (std::vector<std::string>{"DIALOG_TRANSFERCONF",
                                                            "DIALOG_DELETECONF",
                                                            "DIALOG_DELETECONF"}));
  EXPECT_EQ(ModelessTemplates(User),
            (std::vector<std::string>{"DIALOG_TRANSFERSTATUS", "DIALOG_DELETESTATUS"}));
  // Only the file the first deletion question named is left of the three.
  const std::string skipped = Shown(User, 1, IdFromPath);
  ASSERT_EQ(skipped.substr(0, 8), "d:\\work\\");
  EXPECT_EQ(Listing(2), (std::set<std::string>{"NEW1.TXT", "NEW2.TXT", skipped.substr(8)}));
  EXPECT_TRUE(BoxesShown(User).empty());
  ExpectEnded();
}

TEST_F(EnginePairRunTest, EveryAnswerOfTheDeleteConfirmation) {
  const TAnswerRow rows[] = {
      {Answer::Ok, "OK", 2, true, true, 0, 0, false},
      {Answer::NextFile, "Next File", 2, false, true, 0, 0, false},
      {Answer::Escape, "Escape", 2, false, true, 0, 0, false},
      {Answer::CancelKopl, "Cancel CleanUp", 1, false, false, 1, 1, false},
      {Answer::NextDirectory, "Next Directory", 1, false, false, 0, 0, false},
      {Answer::DeleteAll, "OK To All", 1, true, true, 0, 0, true},
  };
  Mode(0, 0, 0, 1);
  for (const TAnswerRow& row : rows) {
    Put(2, "ONE.TXT", "one", Old);
    Put(2, "TWO.TXT", "two", Old);
    Program = {};
    TScriptedUser user;
    Give(user.OnDialog("DIALOG_DELETECONF"), row.Id);
    if (row.Questions == 2) user.OnDialog("DIALOG_DELETECONF").Press(IDOK);
    RunPair(Window);
    ASSERT_EQ(ModalTemplates(user), std::vector<std::string>(row.Questions, "DIALOG_DELETECONF"))
        << row.Name;
    const std::string firstName = Shown(user, 0, IdFromPath).substr(8);
    const std::string secondName = firstName == "ONE.TXT" ? "TWO.TXT" : "ONE.TXT";
    EXPECT_EQ(!Exists(2, firstName), row.FirstDone) << row.Name;
    EXPECT_EQ(!Exists(2, secondName), row.SecondDone) << row.Name;
    EXPECT_EQ(Program.AbortPair, row.AbortPair) << row.Name;
    EXPECT_EQ(Program.CancelRun, row.CancelRun) << row.Name;
    EXPECT_EQ(ModelessTemplates(user), row.StatusShown
                                           ? std::vector<std::string>{"DIALOG_DELETESTATUS"}
                                           : std::vector<std::string>{})
        << row.Name;
    EXPECT_TRUE(BoxesShown(user).empty()) << row.Name;
    ExpectEnded();
  }
}

// Cancel pressed at the first pump of the transfer status dialog (the direct path) and of
// the delete status dialog (after "OK To &All" for deletions): one file is done, the rest
// are left, and the whole run ends.
TEST_F(EnginePairRunTest, CancelInAStatusDialogEndsThePairAndTheRun) {
  const char* names[] = {"F1.TXT", "F2.TXT", "F3.TXT", "F4.TXT"};
  {
    Mode(0, 1, 0, 0);
    for (const char* name : names) Put(1, name, name, Old);
    TScriptedUser user;
    user.OnDialog("DIALOG_TRANSFERSTATUS").AtPump(1).Press(151);
    RunPair(Window);
    EXPECT_EQ(Program.AbortPair, 1);
    EXPECT_EQ(Program.CancelRun, 1);
    EXPECT_EQ(Listing(2).size(), 1u);
    ExpectEnded();
  }
  for (const char* name : names) {
    unlink(HostOf(1, name).c_str());
    unlink(HostOf(2, name).c_str());
  }
  {
    Program = {};
    Mode(0, 0, 0, 1);
    for (const char* name : names) Put(2, name, name, Old);
    TScriptedUser user;
    user.OnDialog("DIALOG_DELETECONF").Press(Answer::DeleteAll);
    user.OnDialog("DIALOG_DELETESTATUS").AtPump(1).Press(151);
    RunPair(Window);
    EXPECT_EQ(Program.AbortPair, 1);
    EXPECT_EQ(Program.CancelRun, 1);
    EXPECT_EQ(Listing(2).size(), 3u);
    EXPECT_FALSE(Exists(2, Shown(user, 0, IdFromPath).substr(8)));
    ExpectEnded();
  }
}

TEST_F(EnginePairRunTest, TheStatusDialogShowsEachCopy) {
  Mode(0, 1, 0, 0);
  Put(1, "SHOWN.TXT", "x", Old);
  User.OnDialog("DIALOG_TRANSFERSTATUS")
      .AtPump(1)
      .ExpectText(IdFromPath, "c:\\work\\SHOWN.TXT")
      .ExpectText(IdFromLine, "01/01/19   08:00:00 AM          1 Bytes")
      .ExpectText(IdToPath, "d:\\work\\SHOWN.TXT")
      .ExpectText(IdToLine, "01/01/19   08:00:00 AM          1 Bytes");
  RunPair(Window);
  EXPECT_EQ(Content(2, "SHOWN.TXT"), "x");
}

TEST_F(EnginePairRunTest, ACopyErrorAnsweredCancelEndsThePairButNotTheRun) {
  Mode(0, 1, 0, 0);
  Put(1, "F1.TXT", "1", Old);
  Put(1, "F2.TXT", "2", Old);
  TFaultyFileServices faulty(Services());
  faulty.WriteProtect('D');
  std::optional<TKernel> previous = SetKernel(faulty);
  User.OnMessageBox("Error", " For Writing.  Press OK To Continue", TMatch::Substring)
      .Press(IDCANCEL);
  RunPair(Window);
  SetKernel(previous);
  const std::vector<TShownWindow> boxes = BoxesShown(User);
  ASSERT_EQ(boxes.size(), 1u);
  const std::string tail =
      " For Writing.  Press OK To Continue With The Rest Of The Files In This Directory Or "
      "Press Cancel To Terminate This Kopl.";
  EXPECT_TRUE(boxes[0].Text == "Cannot Open d:\\work\\F1.TXT" + tail ||
              boxes[0].Text == "Cannot Open d:\\work\\F2.TXT" + tail)
      << boxes[0].Text;
  EXPECT_EQ(boxes[0].Flags, MB_OKCANCEL | MB_ICONEXCLAMATION);
  EXPECT_EQ(Program.AbortPair, 1);
  EXPECT_EQ(Program.CancelRun, 0);
  ExpectEnded();
}

// With backups every target is renamed before the first copy; a copy over one that fails
// puts it back, so that a mode that adds no files finds the pair as before next time.
// Before, the old file stayed under its backup name only and Kopl Matching Files Only
// never brought the pair together again; a failed close of an expanding copy was not
// even reported.
TEST_F(EnginePairRunTest, ACopyOverABackedUpTargetThatFailsPutsTheTargetBack) {
  Backups(1);
  for (TFileOp op : {TFileOp::Create, TFileOp::Close}) {
    for (int16_t confirm : {int16_t{0}, int16_t{1}}) {
      const std::string where = std::string(FileOpName(op)) + (confirm ? " confirmed" : "");
      Program = {};
      Confirm(confirm);
      Put(1, "A.TXT", "A new in 1", New);
      Put(2, "A.TXT", "A old in 2", Old);
      Put(2, "A.~TX", "A older backup", Old);
      Put(2, "B.TXT", "B new in 2", New);
      Put(1, "B.TXT", "B old in 1", Old);
      {
        TScriptedUser user;
        user.OnMessageBox("Error", GoOn, TMatch::Substring).Press(IDOK);
        if (confirm == 1) user.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK).Always();
        TFaultyFileServices faulty(Services());
        faulty.Fail(op, DosError::WriteFault, TFaultTarget::Path("D:\\WORK\\A.TXT"));
        std::optional<TKernel> previous = SetKernel(faulty);
        RunPair(Window);
        SetKernel(previous);
        EXPECT_EQ(BoxesShown(user).size(), 1u) << where;
      }
      EXPECT_EQ(Content(2, "A.TXT"), "A old in 2") << where;
      EXPECT_EQ(Listing(2), (std::set<std::string>{"A.TXT", "B.TXT"})) << where;
      // The other target went through as ever.
      EXPECT_EQ(Content(1, "B.TXT"), "B new in 2") << where;
      EXPECT_EQ(Content(1, "B.~TX"), "B old in 1") << where;
      // The next run finds the pair as this one did.
      {
        TScriptedUser user;
        if (confirm == 1) user.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK);
        RunPair(Window);
      }
      EXPECT_EQ(Content(2, "A.TXT"), "A new in 1") << where;
      EXPECT_EQ(Content(2, "A.~TX"), "A old in 2") << where;
      ExpectEnded();
      for (const char* name : {"A.TXT", "A.~TX", "B.TXT", "B.~TX"}) {
        unlink(HostOf(1, name).c_str());
        unlink(HostOf(2, name).c_str());
      }
    }
  }
}

// A file only Dir1 has is not a target: a backup name beside its destination belongs to
// some other file and stays where it is when the copy fails.
TEST_F(EnginePairRunTest, AFailedCopyOfANewFileLeavesABackupOfTheSameNameAlone) {
  Backups(1);
  Mode(0, 1, 0, 0);
  Put(1, "C.TXT", "C only in 1", Old);
  Put(2, "C.~TX", "unrelated backup", Old);
  User.OnMessageBox("Error", GoOn, TMatch::Substring).Press(IDOK);
  TFaultyFileServices faulty(Services());
  faulty.Fail(TFileOp::Create, DosError::WriteFault, TFaultTarget::Path("D:\\WORK\\C.TXT"));
  std::optional<TKernel> previous = SetKernel(faulty);
  RunPair(Window);
  SetKernel(previous);
  EXPECT_EQ(Listing(2), std::set<std::string>{"C.~TX"});
  EXPECT_EQ(Content(2, "C.~TX"), "unrelated backup");
}

TEST_F(EnginePairRunTest, NextDirectoryLeavesTheTablesReleasedAndNoDialogOpen) {
  Confirm(1);
  Mode(0, 0, 1, 0);
  Put(1, "A.TXT", "a", New);
  Put(2, "B.TXT", "b", New);
  User.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::NextDirectory);
  RunPair(Window);
  EXPECT_EQ(ModalTemplates(User).size(), 1u);
  EXPECT_FALSE(Exists(2, "A.TXT"));
  EXPECT_FALSE(Exists(1, "B.TXT"));
  EXPECT_EQ(Program.AbortPair, 0);
  EXPECT_EQ(Program.CancelRun, 0);
  EXPECT_TRUE(ModelessTemplates(User).empty());
  ExpectEnded();
}

// Tells on the error stream of every drive flush, for a test whose process ends on a quit.
class TFlushTeller : public TFaultyFileServices {
 public:
  using TFaultyFileServices::TFaultyFileServices;
  // Drives are counted from 1 for A, so 3 prints C and 4 prints D. The flush itself is still
  // carried out by the base class. The error stream is used because a death test compares what its
  // child process writes there.
  TDosError FlushDrive(uint8_t drive) override {
    std::fprintf(stderr, "flushed %c:\n", 'A' + drive - 1);
    return TFaultyFileServices::FlushDrive(drive);
  }
};

using EnginePairRunDeathTest = EnginePairRunTest;

TEST_F(EnginePairRunDeathTest, AQuitInTheMiddleOfARunStillFlushesWhatItWrote) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Mode(0, 1, 0, 0);
  Put(1, "A.TXT", "a", New);
  EXPECT_EXIT(
      {
        TFlushTeller teller(Services());
        SetKernel(teller);
        TFlushHold hold;
        RunPair(Window);
        std::fprintf(stderr, "pair done\n");
        PostQuitMessage(0);
        PumpPendingMessages();
        std::_Exit(9);
      },
      ::testing::ExitedWithCode(0), "pair done\nflushed C:\nflushed D:");
}

TEST_F(EnginePairRunTest, ARunThatCopiedFlushesBothDrives) {
  Mode(0, 1, 0, 0);
  Put(1, "A.TXT", "a", New);
  TFaultyFileServices counting(Services());
  std::optional<TKernel> previous = SetKernel(counting);
  RunPair(Window);
  SetKernel(previous);
  EXPECT_EQ(counting.Calls(TFileOp::Flush), 2);
}

// Notes, at every drive flush, what Dir2 shows on the host just before and just after it.
class TFlushWatcher : public TFaultyFileServices {
 public:
  TFlushWatcher(TKernel inner, std::function<std::string()> look)
      : TFaultyFileServices(inner), Look(std::move(look)) {}
  TDosError FlushDrive(uint8_t drive) override {
    const std::string letter(1, static_cast<char>('A' + drive - 1));
    Seen.push_back(letter + " before: " + Look());
    TDosError error = TFaultyFileServices::FlushDrive(drive);
    Seen.push_back(letter + " after: " + Look());
    return error;
  }
  std::function<std::string()> Look;
  std::vector<std::string> Seen;
};

TEST_F(EnginePairRunTest, ARunsNewFilesTakeTheirNamesWithTheFlushOfTheirDrive) {
  Mode(0, 1, 0, 0);
  Put(1, "A.TXT", "a", New);
  Put(1, "B.TXT", "b new", New);
  Put(2, "B.TXT", "b old", Old);
  TFlushWatcher watcher(Services(), [this] {
    return std::string(Exists(2, "A.TXT") ? "A.TXT " : "") + Content(2, "B.TXT");
  });
  std::optional<TKernel> previous = SetKernel(watcher);
  RunPair(Window);
  SetKernel(previous);
  // The replaced file is in place at once; the new one only with the flush of its drive.
  EXPECT_EQ(watcher.Seen, (std::vector<std::string>{"C before: b new", "C after: b new",
                                                    "D before: b new", "D after: A.TXT b new"}));
  // After the run a new file is under its name at its close again.
  THandle out = InvalidHandle;
  ASSERT_EQ(Services().FileCreate("D:\\WORK\\LATER.TXT", out), DosError::None);
  ASSERT_EQ(Services().FileClose(out), DosError::None);
  EXPECT_TRUE(Exists(2, "LATER.TXT"));
}

// The debug messages of a run up to its plan, each answered OK.
std::vector<std::pair<std::string, std::string>> DebugSteps(const char* count1,
                                                            const char* count2) {
  // The counts are passed in as text with their padding, since the boxes are compared character by
  // character. These take four places, while the counts in the planning steps take three.
  return {
      {"Debug Info", "No OPTIONS.UPD File"},
      {"NumExtensions", "  0"},
      {"Debug Info", "LoadFileArrays Starting"},
      {"Number Of Files In Dir 1", count1},
      {"Debug Info", "FileDates and FileSizes Loaded"},
      {"Number Of Files In Dir 2", count2},
      {"Debug Info", "LoadFileArrays Completed"},
  };
}

std::vector<std::pair<std::string, std::string>> CaptionsAndTexts(
    const std::vector<TShownWindow>& boxes) {
  // Keeps the order of the boxes, so one comparison checks their number, order and texts. Flags
  // and owner are dropped and need a check of their own.
  std::vector<std::pair<std::string, std::string>> shown;
  for (const TShownWindow& box : boxes) shown.push_back({box.Caption, box.Text});
  return shown;
}

TEST_F(EnginePairRunTest, DebugModeReportsTheRunsSteps) {
  Program.DebugMode = 1;
  Put(1, "A.TXT", "a", New);
  Put(2, "A.TXT", "a", Old);
  std::vector<std::pair<std::string, std::string>> expected = DebugSteps("   1", "   1");
  const std::vector<std::pair<std::string, std::string>> planning = {
      {"NumberOfFiles1", "  1"},
      {"NumberOfFiles2", "  1"},
      {"Debug Info", "GenerateFileIndices Completed"},
      {"CreateBackup1", " 1"},
      {"CreateBackup2", " 2"},
  };
  expected.insert(expected.end(), planning.begin(), planning.end());
  for (const auto& [caption, text] : expected) User.OnMessageBox(caption.c_str(), text.c_str()).Press(IDOK);
  RunPair(Window);
  EXPECT_EQ(CaptionsAndTexts(BoxesShown(User)), expected);
  for (const TShownWindow& box : BoxesShown(User)) {
    EXPECT_EQ(box.Flags, MB_OK | MB_ICONINFORMATION) << box.Caption;
  }
  EXPECT_EQ(Content(2, "A.TXT"), "a");
}

TEST_F(EnginePairRunTest, NothingToDoIsReportedOnlyInDebugMode) {
  Put(1, "A.TXT", "a", Old);
  Put(2, "A.TXT", "a", Old);
  {
    TScriptedUser user;
    RunPair(Window);
    EXPECT_TRUE(user.Transcript().empty());
  }
  Program.DebugMode = 1;
  const char* nothing =
      "Under current option set, no files need updating between c:\\work and d:\\work";
  std::vector<std::pair<std::string, std::string>> expected = DebugSteps("   1", "   1");
  const std::vector<std::pair<std::string, std::string>> planning = {
      {"NumberOfFiles1", "  1"},
      {"NumberOfFiles2", "  1"},
      {"Debug Info", "GenerateFileIndices Completed"},
      {"CreateBackup1", " 3"},
      {"CreateBackup2", " 3"},
      {"Kopl Status", nothing},
  };
  expected.insert(expected.end(), planning.begin(), planning.end());
  for (const auto& [caption, text] : expected) User.OnMessageBox(caption.c_str(), text.c_str()).Press(IDOK);
  RunPair(Window);
  EXPECT_EQ(CaptionsAndTexts(BoxesShown(User)), expected);
}

TEST_F(EnginePairRunTest, ADriveThatCannotBeFlushedIsReported) {
  Mode(0, 1, 0, 0);
  Put(1, "A.TXT", "a", New);
  TFaultyFileServices faulty(Services());
  faulty.Fail(TFileOp::Flush, DosError::WriteFault, TFaultTarget::Drive('D'));
  User.OnMessageBox("Error").Press(IDOK);
  std::optional<TKernel> previous = SetKernel(faulty);
  RunPair(Window);
  SetKernel(previous);
  EXPECT_EQ(CaptionsAndTexts(BoxesShown(User)),
            (std::vector<std::pair<std::string, std::string>>{
                {"Error",
                 "Drive D: Could Not Be Flushed - What Was Written To It May Not All Be On The "
                 "Disk"}}));
  EXPECT_EQ(Content(2, "A.TXT"), "a");
}

// Every write point of a run with backups, copies both ways and new files, failed once in
// turn: whatever the user answers, no file loses its content.
TEST_F(EnginePairRunTest, NoDataIsLostWhateverWritePointFails) {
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
        // The failures of copies offer OK or Cancel and get the answer of this round; the
        // other failures only inform. Any box of another caption fails the test.
        TScriptedUser user;
        user.OnMessageBox("Error", GoOn, TMatch::Substring).Press(answer).Always();
        user.OnMessageBox("Error").Press(IDOK).Always();
        TFaultyFileServices faulty(Services());
        faulty.Fail(op, DosError::WriteFault, TFaultTarget::Any(), nth);
        std::optional<TKernel> previous = SetKernel(faulty);
        RunPair(Window);
        SetKernel(previous);
        faultsSeen += faulty.FaultsInjected();
        const std::string where = std::string(FileOpName(op)) + " #" + std::to_string(nth) +
                                  (answer == IDOK ? " OK" : " Cancel");
        for (const TOriginal& o : originals) {
          const std::string now = Content(o.Side, o.Name);
          const bool kept = now == o.Content;
          const bool backedUp = !o.Backup.empty() && Content(o.Side, o.Backup) == o.Content;
          const bool replaced = !o.Replacement.empty() && now == o.Replacement;
          // An older backup is meant to give way to the new one, which holds the file's
          // old content or, when the copy over the file failed, has put it back.
          const bool superseded = o.Name == "B.~TX" && (Content(1, "B.~TX") == "B old in 1" ||
                                                        Content(1, "B.TXT") == "B old in 1");
          EXPECT_TRUE(kept || backedUp || replaced || superseded)
              << where << ": " << o.Side << " " << o.Name << " holds " << now;
        }
        ExpectEnded();
      }
    }
  }
  EXPECT_GT(faultsSeen, 40);
}

// The backups rename each target to its backup name before the first question, and so
// replace whatever stood under that name. A question about such a name describes the file
// that stands there now, which is what its copy copies, not the one the listing found.
TEST_F(EnginePairRunTest, AQuestionAboutANameTheBackupsChangedDescribesWhatStandsThere) {
  const timespec memoTime = LocalTime(2003, 5, 17, 9, 30, 0);
  const timespec tildeTime = LocalTime(2024, 7, 16, 15, 45, 20);
  const std::string memo(1000, 'm'), tilde(184, 't');
  const char* const memoLine = "05/17/03   09:30:00 AM       1000 Bytes";
  struct TFile {
    int Side;
    const char* Name;
    const std::string& Content;
    timespec Stamp;
  };
  const std::string newer(200, 'n'), older = "x";
  struct TRow {
    const char* Name;
    int16_t KoplOnly, Add1To2, AddBothWays;
    std::vector<TFile> Files;
    size_t Question;  // the question about the changed name, of those answered OK
    const char* FromPath;
    const char* FromLine;
    const char* ToLine;
  };
  const TRow rows[] = {
      // Dir1's MEMO.DOC is backed up over Dir1's MEMO.~DO, a file only Dir1 has.
      {"a new file in Dir1", 0, 1, 0,
       {{1, "MEMO.DOC", memo, memoTime}, {1, "MEMO.~DO", tilde, tildeTime},
        {2, "MEMO.DOC", newer, New}},
       1, "c:\\work\\MEMO.~DO", memoLine, memoLine},
      {"a new file in Dir2", 0, 0, 1,
       {{2, "MEMO.DOC", memo, memoTime}, {2, "MEMO.~DO", tilde, tildeTime},
        {1, "MEMO.DOC", newer, New}},
       1, "d:\\work\\MEMO.~DO", memoLine, memoLine},
      // Dir1's MEMO.~DO is the newer of a pair, and its partner is described as it is.
      {"the newer file of a pair", 1, 0, 0,
       {{1, "MEMO.DOC", memo, memoTime}, {1, "MEMO.~DO", tilde, tildeTime},
        {2, "MEMO.DOC", newer, New}, {2, "MEMO.~DO", older, Old}},
       0, "c:\\work\\MEMO.~DO", memoLine, "01/01/19   08:00:00 AM          1 Bytes"},
  };
  Confirm(1);
  Backups(1);
  for (const TRow& row : rows) {
    Mode(row.KoplOnly, row.Add1To2, row.AddBothWays, 0);
    for (const TFile& file : row.Files) Put(file.Side, file.Name, file.Content, file.Stamp);
    Program = {};
    TScriptedUser user;
    user.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK).Always();
    RunPair(Window);
    EXPECT_EQ(Shown(user, row.Question, IdFromPath), row.FromPath) << row.Name;
    EXPECT_EQ(Shown(user, row.Question, IdFromLine), row.FromLine) << row.Name;
    EXPECT_EQ(Shown(user, row.Question, IdToLine), row.ToLine) << row.Name;
    EXPECT_TRUE(BoxesShown(user).empty()) << row.Name;
    ExpectEnded();
    RemoveFromBoth({"MEMO.DOC", "MEMO.~DO"});
  }
}

// Delete Pair's two boxes when Dir2 has no file of the name: No for the Dir1 file, then the
// Dir2 file is reported as not located.
void KeepDir1FileOfADeletePairWithoutDir2File(TScriptedUser& user, const std::string& name) {
  const std::string erase = "Erase The File c:\\work\\" + name + " ?";
  const std::string missing = "The File d:\\work\\" + name +
                              " Cannot Be Located - It May Not Have Been Created Yet";
  user.OnMessageBox("Delete Confirmation", erase.c_str()).Press(IDNO);
  user.OnMessageBox("Cannot Locate Delete Target", missing.c_str()).Press(IDOK);
}

// However a pair with backups ends, each target it did not replace stands under its own
// name again with its old content, and each target it replaced has its old content under
// the backup name. ONE.TXT is replaced in Dir2 (the first copy), TWO.TXT in Dir1 (the
// second).
struct TEndingRow {
  const char* Name;
  int16_t Confirm;
  std::vector<int> Answers;  // the transfer confirmations, in order
  bool DeletePairBoxes;      // Delete Pair's boxes about ONE.TXT: No for Dir1's
  bool FirstCopyFails;       // the copy over Dir2's ONE.TXT fails, answered Cancel
  bool StatusCancel;         // Cancel in the status window at its first pump
  bool OneReplaced, TwoReplaced;
};

TEST_F(EnginePairRunTest, EveryWayAPairEndsLeavesTheTargetsItDidNotReplaceUnderTheirNames) {
  const TEndingRow rows[] = {
      {"OK, OK", 1, {Answer::Ok, Answer::Ok}, false, false, false, true, true},
      {"Next File, OK", 1, {Answer::NextFile, Answer::Ok}, false, false, false, false, true},
      {"Escape, OK", 1, {Answer::Escape, Answer::Ok}, false, false, false, false, true},
      {"OK, Next File", 1, {Answer::Ok, Answer::NextFile}, false, false, false, true, false},
      {"OK To All", 1, {Answer::OkToAll}, false, false, false, true, true},
      {"Next Directory", 1, {Answer::NextDirectory}, false, false, false, false, false},
      {"Cancel Kopl", 1, {Answer::CancelKopl}, false, false, false, false, false},
      {"OK, Cancel Kopl", 1, {Answer::Ok, Answer::CancelKopl}, false, false, false, true, false},
      {"Delete Pair, OK", 1, {Answer::DeletePair, Answer::Ok}, true, false, false, false, true},
      {"a copy error answered Cancel", 1, {Answer::Ok}, false, true, false, false, false},
      {"no questions", 0, {}, false, false, false, true, true},
      {"no questions, a copy error answered Cancel", 0, {}, false, true, false, false, false},
      {"no questions, Cancel in the status window", 0, {}, false, false, true, true, false},
  };
  Backups(1);
  for (const TEndingRow& row : rows) {
    Program = {};
    Confirm(row.Confirm);
    Put(1, "ONE.TXT", "one new in 1", New);
    Put(2, "ONE.TXT", "one old in 2", Old);
    Put(1, "TWO.TXT", "two old in 1", Old);
    Put(2, "TWO.TXT", "two new in 2", New);
    TScriptedUser user;
    for (int answer : row.Answers) Give(user.OnDialog("DIALOG_TRANSFERCONF"), answer);
    size_t boxes = 0;
    if (row.DeletePairBoxes) {
      // Dir2's file stands under its backup name while the pair runs.
      KeepDir1FileOfADeletePairWithoutDir2File(user, "ONE.TXT");
      boxes = 2;
    }
    if (row.FirstCopyFails) {
      user.OnMessageBox("Error", GoOn, TMatch::Substring).Press(IDCANCEL);
      boxes = 1;
    }
    if (row.StatusCancel) user.OnDialog("DIALOG_TRANSFERSTATUS").AtPump(1).Press(151);
    TFaultyFileServices faulty(Services());
    if (row.FirstCopyFails) {
      faulty.Fail(TFileOp::Create, DosError::WriteFault, TFaultTarget::Path("D:\\WORK\\ONE.TXT"));
    }
    std::optional<TKernel> previous = SetKernel(faulty);
    RunPair(Window);
    SetKernel(previous);
    EXPECT_EQ(BoxesShown(user).size(), boxes) << row.Name << "\n" << user.TranscriptText();
    if (row.OneReplaced) {
      EXPECT_EQ(Content(2, "ONE.TXT"), "one new in 1") << row.Name;
      EXPECT_EQ(Content(2, "ONE.~TX"), "one old in 2") << row.Name;
    } else {
      EXPECT_EQ(Content(2, "ONE.TXT"), "one old in 2") << row.Name;
    }
    if (row.TwoReplaced) {
      EXPECT_EQ(Content(1, "TWO.TXT"), "two new in 2") << row.Name;
      EXPECT_EQ(Content(1, "TWO.~TX"), "two old in 1") << row.Name;
    } else {
      EXPECT_EQ(Content(1, "TWO.TXT"), "two old in 1") << row.Name;
    }
    std::set<std::string> dir1 = {"ONE.TXT", "TWO.TXT"}, dir2 = dir1;
    if (row.TwoReplaced) dir1.insert("TWO.~TX");
    if (row.OneReplaced) dir2.insert("ONE.~TX");
    EXPECT_EQ(Listing(1), dir1) << row.Name;
    EXPECT_EQ(Listing(2), dir2) << row.Name;
    ExpectEnded();
    RemoveFromBoth({"ONE.TXT", "ONE.~TX", "TWO.TXT", "TWO.~TX"});
  }
}

// A skipped target takes its name back only where the name is free: a file another program
// made under it meanwhile stays, and so does the backup. A backup left by an earlier Kopl
// is never put in place of its file, even when the file is gone.
TEST_F(EnginePairRunTest, ASkippedTargetTakesItsNameBackOnlyWhereItIsFree) {
  Confirm(1);
  Backups(1);
  Mode(0, 1, 0, 0);
  Put(1, "FREE.TXT", "free new", New);
  Put(2, "FREE.TXT", "free old", Old);
  // The read-only backup of an earlier Kopl is in the way: no backup of EARLY.TXT is made.
  Put(1, "EARLY.TXT", "early new", New);
  Put(2, "EARLY.TXT", "early old", Old);
  Put(2, "EARLY.~TX", "an earlier backup", Old, 0444);
  Put(1, "TAKEN.TXT", "taken old", Old);
  Put(2, "TAKEN.TXT", "taken new", New);
  Put(1, "NEW.TXT", "only in 1", Old);
  User.OnMessageBox("Error", "Cannot Back Up File").Press(IDOK);
  for (int skipped = 0; skipped < 3; ++skipped) {
    User.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::NextFile);
  }
  User.OnDialog("DIALOG_TRANSFERCONF").Press(IDOK);
  TFaultyFileServices files(Services());
  // While NEW.TXT is copied, another program makes a TAKEN.TXT and deletes EARLY.TXT.
  files.BeforeRead(TFaultTarget::Path("C:\\WORK\\NEW.TXT"), 1, [this] {
    WriteHostFile(HostOf(1, "TAKEN.TXT"), "made meanwhile", 0644, New);
    unlink(HostOf(2, "EARLY.TXT").c_str());
  });
  std::optional<TKernel> previous = SetKernel(files);
  RunPair(Window);
  SetKernel(previous);
  EXPECT_EQ(Shown(User, 3, IdFromPath), "c:\\work\\NEW.TXT");
  EXPECT_EQ(Content(2, "NEW.TXT"), "only in 1");
  EXPECT_EQ(Content(2, "FREE.TXT"), "free old");
  EXPECT_EQ(Content(1, "TAKEN.TXT"), "made meanwhile");
  EXPECT_EQ(Content(1, "TAKEN.~TX"), "taken old");
  EXPECT_EQ(Content(2, "EARLY.~TX"), "an earlier backup");
  EXPECT_EQ(Listing(1),
            (std::set<std::string>{"FREE.TXT", "EARLY.TXT", "TAKEN.TXT", "TAKEN.~TX", "NEW.TXT"}));
  EXPECT_EQ(Listing(2), (std::set<std::string>{"FREE.TXT", "EARLY.~TX", "TAKEN.TXT", "NEW.TXT"}));
  EXPECT_EQ(BoxesShown(User).size(), 1u);
  ExpectEnded();
}

// Dir1's MEMO.~DO, a file only Dir1 has, goes to the name under which Dir2's skipped
// MEMO.DOC stands while the pair runs: MEMO.DOC takes its name back first, so that neither
// the copy nor Delete Pair reaches it.
TEST_F(EnginePairRunTest, AFileOnlyDir1HasNeverTakesThePlaceOfASkippedTarget) {
  struct TRow {
    const char* Name;
    int Answer;              // about MEMO.~DO, after Next File for MEMO.DOC
    bool DeletePairBoxes;    // No for Dir1's MEMO.~DO; Dir2's is not there
    const char* Dir2Tilde;   // what Dir2's MEMO.~DO holds afterwards
  };
  const TRow rows[] = {
      {"OK", Answer::Ok, false, "dir1's tilde file"},
      {"Delete Pair", Answer::DeletePair, true, "<missing>"},
  };
  Confirm(1);
  Backups(1);
  Mode(0, 1, 0, 0);
  for (const TRow& row : rows) {
    Put(1, "MEMO.DOC", "memo new", New);
    Put(2, "MEMO.DOC", "memo old", Old);
    Put(1, "MEMO.~DO", "dir1's tilde file", Old);
    TScriptedUser user;
    user.OnDialog("DIALOG_TRANSFERCONF").Press(Answer::NextFile);
    user.OnDialog("DIALOG_TRANSFERCONF").Press(row.Answer);
    if (row.DeletePairBoxes) {
      KeepDir1FileOfADeletePairWithoutDir2File(user, "MEMO.~DO");
    }
    RunPair(Window);
    EXPECT_EQ(Shown(user, 1, IdFromPath), "c:\\work\\MEMO.~DO") << row.Name;
    EXPECT_EQ(Content(2, "MEMO.DOC"), "memo old") << row.Name;
    EXPECT_EQ(Content(2, "MEMO.~DO"), row.Dir2Tilde) << row.Name;
    EXPECT_EQ(Content(1, "MEMO.~DO"), "dir1's tilde file") << row.Name;
    EXPECT_EQ(BoxesShown(user).size(), row.DeletePairBoxes ? 2u : 0u) << row.Name;
    ExpectEnded();
    RemoveFromBoth({"MEMO.DOC", "MEMO.~DO"});
  }
}

}  // namespace
