// The Options dialog's outcomes and the include/exclude dialog.
#include <gtest/gtest.h>

#include <Qt>

#include <string>
#include <vector>

#include "gtest/gtest-spi.h"
#include "user/window.h"
#include "winhelp/winhelp.h"
#include "sync/settings/options.h"
#include "sync/shell/mainwindow.h"
#include "sync/shell/programstate.h"
#include "tests/sync/shell/programtest.h"

namespace {

// Scripts a user first and runs the program afterwards: answers to dialogs are keyed by template
// name or caption, answers to message boxes by caption or text, and steps on the main window are
// queued with Then. RunProgram plays them, and the tests then compare the transcript, the Settings
// globals and KOPLMATE.INI. Control 110 of the main window opens the Options dialog and control 1
// ends the program, so a script without that last press leaves the window open.
class ShellOptionsTest : public TProgramTest {
 protected:
  // Makes the two directories that Path1 and Path2 name in these tests. Neither holds an
  // OPTIONS.UPD, so the Options dialog starts from KOPLMATE.INI unless a test writes that file.
  void SetUp() override {
    MakeHostDir(HostFile('C', "work"));
    MapDrive('D');
    MakeHostDir(HostFile('D', "work"));
  }
  // The program with one press of "&Options..." and then "&Done".
  void OpenOptionsOnce() {
    // The presses are only queued here. Dialog and message box answers must be scripted before
    // this helper is called, because RunProgram does not return until the program has ended.
    User.Then([] { Press(110); });
    User.Then([] { Press(1); });
    EXPECT_EQ(RunProgram(), 0);
  }
  // F1 asks each dialog for its help: the Options dialog opens its topic, the
  // include/exclude dialog the part of that topic on the lists, which the help file has.
  void F1OpensOptionsThenListsHelp(const std::string& suffix) {
    // The suffix picks the look as well as the templates: an empty one writes UseBorDlg=0, "_BWCC"
    // writes UseBorDlg=1. For the latter the caller must have placed the library already.
    PlaceHelpFile();
    WriteSettings({"Path1=c:\\work", "Path2=d:\\work",
                   std::string("UseBorDlg=") + (suffix.empty() ? "0" : "1")});
    // Button 144 opens the include/exclude dialog on top of this one, so the final IDCANCEL
    // applies only after the nested dialog has been closed.
    User.OnDialog(("DIALOG_OPTIONS" + suffix).c_str()).PressKey(Qt::Key_F1).Press(144).Press(IDCANCEL);
    User.OnDialog(("DIALOG_INCLUDE" + suffix).c_str()).PressKey(Qt::Key_F1).Press(IDCANCEL);
    std::string shownAnchor;
    User.Then([] { Press(110); });
    // The anchor is copied out before the press that ends the program, so it shows the topic that
    // was open while the program still ran.
    User.Then([&] {
      shownAnchor = CurrentHelpTopic().Anchor;
      Press(1);
    });
    EXPECT_EQ(RunProgram(), 0);
    std::vector<unsigned long> contexts;
    for (const TTranscriptEntry& entry : User.Shown("Help")) {
      // Entries with another help command are skipped. What is left must be exactly the two
      // requests in the order of the key presses: 17 from the Options dialog, then 18 from the
      // nested one.
      if (entry.HelpCommand == HELP_CONTEXT) contexts.push_back(entry.HelpData);
    }
    EXPECT_EQ(contexts, (std::vector<unsigned long>{17, 18}));
    EXPECT_EQ(shownAnchor, "context-18");
  }
  // Returns the first message box with exactly this text, or null when there was none, so the
  // result may be dereferenced only where the box is sure to have been shown.
  const TTranscriptEntry* Box(const std::string& text) const {
    for (const TTranscriptEntry& entry : User.Transcript()) {
      if (entry.Kind == "MessageBox" && entry.Shown.Text == text) return &entry;
    }
    return nullptr;
  }
};

// Neither save box is checked here. Radio 132 turns AddBothWays from 0 to 1 and box 141 turns
// CreateBackup from 1 to 0 in memory, while the INI file keeps the values that WriteSettings put
// there.
TEST_F(ShellOptionsTest, OkWithoutSavingIsForThisRunOnly) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnDialog("DIALOG_OPTIONS").PickRadio(132).Uncheck(141).Press(IDOK);
  User.OnMessageBox("Options", "Option Settings Will Be Used For This Session Only").Press(IDOK);
  OpenOptionsOnce();
  ASSERT_EQ(User.Shown("ModalDialog").size(), 1u);
  EXPECT_EQ(User.Shown("ModalDialog")[0].Shown.Caption, "These Options Are From KOPLMATE.INI");
  EXPECT_NE(Box("Option Settings Will Be Used For This Session Only")->Shown.Owner, nullptr);
  EXPECT_EQ(Settings.Options.AddBothWays, 1);
  EXPECT_EQ(Settings.DirDefaults.AddBothWays, 1);
  EXPECT_EQ(Settings.DirDefaults.CreateBackup, 0);
  EXPECT_EQ(IniValue("AddBothWays"), "0");
  EXPECT_EQ(IniValue("CreateBackup"), "1");
}

// The wording of the message tells the two cases apart: "Have Been Saved" when the window can
// stay, "Will Be Saved" when a new mode or look makes the program restart.
TEST_F(ShellOptionsTest, SavedDefaultsWithTheSameModesNeedNoRestart) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnDialog("DIALOG_OPTIONS").Check(142).Check(143).Press(IDOK);
  User.OnMessageBox("Options", "New Option Settings Have Been Saved As Defaults").Press(IDOK);
  OpenOptionsOnce();
  EXPECT_EQ(IniValue("CreateNewDir"), "1");
  EXPECT_EQ(User.Shown("ModelessDialog").size(), 1u);  // one main window: no restart
  // The request to save does not linger in the form: box 143 was checked, yet the flag is 0 again
  // afterwards.
  EXPECT_EQ(Settings.OptionsForm.SaveAsDefault, 0);
}

// Radio 138 moves the selection mode from SelectSeparate to UseBatchFile, so both keys must change
// in the INI file. A setting left at 1 beside the new one would mean two modes at once.
TEST_F(ShellOptionsTest, SavedDefaultsWithANewModeRestartInTheBatchLayout) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnDialog("DIALOG_OPTIONS").PickRadio(138).Check(143).Press(IDOK);
  User.OnMessageBox("Options", "New Option Settings Will Be Saved As Defaults").Press(IDOK);
  User.OnMessageBox("Error").Press(IDOK);  // the batch layout finds no batches
  User.Then([] { Press(110); });
  // This step runs in the second main window. Main() looks the window up when it is called, so the
  // same helper serves both sides of the restart.
  User.Then([] {
    EXPECT_EQ(Main().TemplateName, "DIALOG_KOPLMATBAT");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("UseBatchFile"), "1");
  EXPECT_EQ(IniValue("SelectSeparate"), "0");
  // The window that closed for the restart kept its directories.
  EXPECT_EQ(IniValue("Path1"), "c:\\work");
  EXPECT_EQ(User.Shown("ModelessDialog").size(), 2u);
}

// The window that closes for the restart stores what it shows, in its own layout: the
// walked directories of the directory layout, the picked batch of the batch layout.
TEST_F(ShellOptionsTest, ClosingForANewLayoutStoresWhatTheOldWindowShowed) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    DoubleClick(105, "[..]");
    DoubleClick(106, "[-c-]");
    Press(110);
  });
  User.OnDialog("DIALOG_OPTIONS").PickRadio(138).Check(143).Press(IDOK);
  User.OnMessageBox("Options", "New Option Settings Will Be Saved As Defaults").Press(IDOK);
  User.OnMessageBox("Error").Press(IDOK);  // the batch layout finds no batches
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("UseBatchFile"), "1");
  EXPECT_EQ(IniValue("Path1"), "c:\\");
  EXPECT_EQ(IniValue("Path2"), "c:\\");
  // Exactly the two scripted boxes: the save notice and the error about batches. A complaint about
  // a directory path would make it three.
  EXPECT_EQ(BoxTexts().size(), 2u) << User.TranscriptText();
}

TEST_F(ShellOptionsTest, ClosingTheBatchLayoutForDirectoriesKeepsThePickedBatch) {
  WriteSettings({"UseBatchFile=1", "SelectSeparate=0", "LastBatch=1", "Path1=c:\\work",
                 "Path2=d:\\work"},
                "[Batch1]\nDirPair1=c:\\work d:\\work\n[Batch2]\nDirPair1=d:\\work c:\\work\n");
  User.Then([] {
    // The index counts from 0 but LastBatch counts from 1: index 1 picks Batch2, and the INI value
    // goes from 1 to 2.
    Pick(112, 1);
    Press(110);
  });
  // Radio 134 is the SelectSeparate choice, so this is the restart in the opposite direction, from
  // the batch layout to the directory layout.
  User.OnDialog("DIALOG_OPTIONS").PickRadio(134).Check(143).Press(IDOK);
  User.OnMessageBox("Options", "New Option Settings Will Be Saved As Defaults").Press(IDOK);
  User.Then([] {
    EXPECT_EQ(Main().TemplateName, "DIALOG_KOPLMATSEP");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("UseBatchFile"), "0");
  EXPECT_EQ(IniValue("LastBatch"), "2");
  EXPECT_EQ(IniValue("Path1"), "c:\\work");
  EXPECT_EQ(IniValue("Path2"), "d:\\work");
  // No "Directory Path 1 is invalid and will not be saved" from the batch window.
  EXPECT_EQ(BoxTexts().size(), 1u) << User.TranscriptText();
}

TEST_F(ShellOptionsTest, ANewModeNotSavedAsDefaultIsPutBack) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  // Radio 138 asks for a new selection mode and radio 131 for Add1To2, with box 143 left
  // unchecked. Only the mode is refused; it must be put back both in the active options and in the
  // form, or the next opening would show a choice that is not in force.
  User.OnDialog("DIALOG_OPTIONS").PickRadio(138).PickRadio(131).Press(IDOK);
  User.OnMessageBox("Options",
                    "Changes To Directory Selection Modes Or Use Borland Look Graphics Must Be "
                    "Saved As Default Settings")
      .Press(IDOK);
  OpenOptionsOnce();
  EXPECT_EQ(Settings.Options.UseBatchFile, 0);
  EXPECT_EQ(Settings.Options.SelectSeparate, 1);
  EXPECT_EQ(Settings.OptionsForm.UseBatchFile, 0);
  EXPECT_EQ(Settings.OptionsForm.SelectSeparate, 1);
  EXPECT_EQ(Settings.Options.Add1To2, 1);  // the other change stays
  EXPECT_EQ(IniValue("UseBatchFile"), "0");
}

TEST_F(ShellOptionsTest, OptionsFromDir1sFileAndSavedBackThere) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  // The file differs from the INI settings in several keys, for example CleanUp=1 against 0, so
  // values from the two sources cannot be confused.
  WriteHostFile(HostFile('C', "work/OPTIONS.UPD"),
                "[KOPLMATE]\nKoplOnly=0\nAdd1To2=0\nAddBothWays=0\nCleanUp=1\nConfirmEveryFile=1\n"
                "CreateBackup=0\nCreateNewDir=0\nIncl=0\nExcl=1\nInclFile=0\nExclFile=1\n"
                "ExtString=BAK\nFileString=\n");
  // The script is keyed by caption here, which also checks that the dialog names the file as its
  // source. Box 148 asks for the options to be written back to that file.
  User.OnDialog("These Options Are From OPTIONS.UPD In Dir1").PickRadio(130).Check(142).Check(148).Press(IDOK);
  User.OnMessageBox("Creating/Updating OPTIONS.UPD").Press(IDOK);
  OpenOptionsOnce();
  EXPECT_EQ(User.Shown("MessageBox").size(), 1u) << User.TranscriptText();
  char value[20];
  // Reads the file through its DOS path in capitals, although it was created as work/OPTIONS.UPD.
  // The empty default makes a missing key differ from "1".
  GetPrivateProfileString("KOPLMATE", "KoplOnly", "", value, sizeof value, "C:\\WORK\\OPTIONS.UPD");
  EXPECT_STREQ(value, "1");
  // CreateNewDir goes into the directory defaults; the file's mode does not.
  EXPECT_EQ(Settings.DirDefaults.CreateNewDir, 1);
  EXPECT_EQ(Settings.DirDefaults.KoplOnly, 1);
  EXPECT_EQ(Settings.DirDefaults.CleanUp, 0);
}

// Dir1 has no OPTIONS.UPD at the start, so this covers creating the file, where the test before it
// covers updating one.
TEST_F(ShellOptionsTest, BothSaveBoxesWriteTheFileThenTheDefaults) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnDialog("DIALOG_OPTIONS").Check(143).Check(148).Press(IDOK);
  User.OnMessageBox("Creating/Updating OPTIONS.UPD").Press(IDOK);
  User.OnMessageBox("Options", "New Option Settings Have Been Saved As Defaults").Press(IDOK);
  OpenOptionsOnce();
  EXPECT_TRUE(HostExists(HostFile('C', "work/OPTIONS.UPD")));
}

TEST_F(ShellOptionsTest, BatchLayoutAlwaysShowsTheDefaults) {
  WriteSettings({"UseBatchFile=1", "SelectSeparate=0", "Path1=c:\\work"},
                "[Batch1]\nDirPair1=c:\\work d:\\work\n");
  // Path1 leads to this file and IgnoreOptUpd is 0, so it is the batch layout alone that keeps the
  // dialog on KOPLMATE.INI.
  WriteHostFile(HostFile('C', "work/OPTIONS.UPD"), "[KOPLMATE]\nCleanUp=1\n");
  User.OnDialog("These Options Are From KOPLMATE.INI").Press(IDCANCEL);
  OpenOptionsOnce();
  EXPECT_EQ(Settings.Options.IgnoreOptUpd, 0);
}

// The nested dialog commits its lists with its own IDOK, straight into the active options and the
// directory defaults. Cancelling the outer dialog later must not take them back.
TEST_F(ShellOptionsTest, IncludeListsStayAfterCancellingTheOptionsDialog) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnDialog("DIALOG_OPTIONS").Press(144).Press(IDCANCEL);
  User.OnDialog("DIALOG_INCLUDE").PickRadio(145).Type(147, "TXT,DOC").Type(157, "README.TXT").Press(IDOK);
  OpenOptionsOnce();
  EXPECT_EQ(Settings.Options.Incl, 1);
  EXPECT_EQ(Settings.Options.Excl, 0);
  EXPECT_STREQ(Settings.Options.ExtString, "TXT,DOC");
  EXPECT_STREQ(Settings.DirDefaults.FileString, "README.TXT");
  EXPECT_EQ(User.Shown("ModalDialog")[1].Shown.Caption, "Include/Exclude Files");
  EXPECT_NE(User.Shown("ModalDialog")[1].Shown.Owner, nullptr);
}

// The opposite case: ExtString starts as BAK, and the typed TXT must be dropped with the dialog.
TEST_F(ShellOptionsTest, CancelledIncludeDialogChangesNothing) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work", "ExtString=BAK"});
  User.OnDialog("DIALOG_OPTIONS").Press(144).Press(IDCANCEL);
  User.OnDialog("DIALOG_INCLUDE").Type(147, "TXT").Press(IDCANCEL);
  OpenOptionsOnce();
  EXPECT_STREQ(Settings.Options.ExtString, "BAK");
}

TEST_F(ShellOptionsTest, BorlandLookBoxCannotBeCheckedWithoutTheLibrary) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  // The macro passes only if the block produces exactly one nonfatal failure containing this text.
  // With no PlaceBwcc call the button is disabled, and the scripted attempt to check it gives that
  // failure; another failure during the run would fail the test.
  EXPECT_NONFATAL_FAILURE(
      {
        TProgramUser user;
        user.OnDialog("DIALOG_OPTIONS").Check(149).Press(IDCANCEL);
        user.Then([] { Press(110); });
        user.Then([] { Press(1); });
        RunProgram();
      },
      "button 149 is disabled");
}

TEST_F(ShellOptionsTest, BorlandLookSavedAsDefaultRestartsInThatLook) {
  // The library has to be in place before the program runs, because button 149 is disabled without
  // it.
  PlaceBwcc();
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnDialog("DIALOG_OPTIONS").Check(149).Check(143).Press(IDOK);
  User.OnMessageBox("Options", "New Option Settings Will Be Saved As Defaults").Press(IDOK);
  User.Then([] { Press(110); });
  User.Then([] {
    EXPECT_EQ(Main().TemplateName, "DIALOG_KOPLMATSEP_BWCC");
    // The window class is checked besides the template name, so an ordinary dialog made from the
    // right template would not pass.
    EXPECT_STREQ(GetWindowClassName(Main().HWindow), "BorDlgUp");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  // The save notice already has the new look, although the run began with UseBorDlg=0.
  EXPECT_EQ(Box("New Option Settings Will Be Saved As Defaults")->Shown.Look, TLook::Borland);
  EXPECT_EQ(IniValue("UseBorDlg"), "1");
}

TEST_F(ShellOptionsTest, HelpButtonOpensContext17) {
  PlaceHelpFile();
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnDialog("DIALOG_OPTIONS").Press(998).Press(IDCANCEL);
  User.Then([] { Press(110); });
  User.Then([] {
    EXPECT_TRUE(CurrentHelpTopic().Open);
    EXPECT_EQ(CurrentHelpTopic().Context, 17u);
    EXPECT_EQ(CurrentHelpTopic().Anchor, "context-17");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  const std::vector<TTranscriptEntry> help = User.Shown("Help");
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help[0].HelpCommand, HELP_CONTEXT);
  EXPECT_EQ(help[0].HelpData, 17u);
  // An unreadable file becomes empty text, so the two searches below fail instead of the read.
  // They tie context 17 to the heading it should open.
  const std::string helpText = ReadHostFile(HostFile('C', "WINDOWS/KOPLMA41.HLP")).value_or("");
  EXPECT_NE(helpText.find("<h2 id=\"context-17\">The Options dialog</h2>"), std::string::npos);
  EXPECT_NE(helpText.find(">Use Batch File Method</h2>"), std::string::npos);
}

TEST_F(ShellOptionsTest, F1OpensTheOptionsTopicAndInTheIncludeDialogItsPartOnTheLists) {
  F1OpensOptionsThenListsHelp("");
}

TEST_F(ShellOptionsTest, F1OpensTheSameTopicsInTheBorlandLook) {
  PlaceBwcc();
  F1OpensOptionsThenListsHelp("_BWCC");
}

// Both dialogs open with the focus on the choice that is checked in their first group, in
// both looks, so that an arrow key moves on from it and never changes the choice unasked.
struct TOpeningFocusRow {
  // Laid over the WriteSettings defaults, where SelectSeparate is 1. A row that wants another
  // selection mode must therefore also set SelectSeparate=0.
  std::vector<std::string> Settings;
  const char* Suffix;
  int OptionsFocus;
  // The radio button that one press of Down should reach, the next in the group: 136 leads to 137.
  int AfterDown;
  int IncludeFocus;
};

TEST_F(ShellOptionsTest, TheDialogsOpenWithTheFocusOnTheCheckedChoice) {
  PlaceBwcc();
  // The checked choice follows from the settings: UseDir1And=1 gives 136, UseSubOnly=1 gives 137,
  // UseDir1=1 gives 135, and the untouched defaults give 134. In the include dialog Incl=1 gives
  // 145 and the default Excl=1 gives 146.
  const TOpeningFocusRow rows[] = {
      {{"SelectSeparate=0", "UseDir1And=1"}, "", 136, 137, 146},
      {{"SelectSeparate=0", "UseSubOnly=1", "UseBorDlg=1", "Incl=1", "Excl=0"}, "_BWCC", 137, 138, 145},
      {{"SelectSeparate=0", "UseDir1=1", "UseBorDlg=1"}, "_BWCC", 135, 136, 146},
      {{}, "", 134, 135, 146},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    const TOpeningFocusRow& r = rows[row];
    WriteSettingsOnWork(r.Settings);
    // A new user for each row, so that no answers or steps are carried over from the previous run.
    TProgramUser user;
    user.OnDialog(("DIALOG_OPTIONS" + std::string(r.Suffix)).c_str())
        .ExpectFocus(r.OptionsFocus)
        .PressKey(Qt::Key_Down)
        .ExpectFocus(r.AfterDown)
        .Press(144)
        .Press(IDCANCEL);
    user.OnDialog(("DIALOG_INCLUDE" + std::string(r.Suffix)).c_str()).ExpectFocus(r.IncludeFocus).Press(IDCANCEL);
    user.Then([] { Press(110); });
    user.Then([] { Press(1); });
    EXPECT_EQ(RunProgram(), 0) << "row " << row;
    // The rows alternate between the looks within one process, so the library is let go before the
    // next run begins.
    ReleaseBwccAfterRun();
  }
}

}  // namespace
