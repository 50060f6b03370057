// Start-up, the restart loop, the debug switch and the single-copy rule.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QWidget>

#include "lookup/windowlookup.h"
#include "user/window.h"
#include "user/windefs.h"
#include "sync/settings/options.h"
#include "sync/shell/mainwindow.h"
#include "sync/shell/programstate.h"
#include "sync/shell/shellstate.h"
#include "tests/sync/shell/programtest.h"

namespace {

// Each test queues its steps and answers first and then runs the whole program, which comes back
// only after a step has closed the main window. What can be seen only on the live window is copied
// into locals inside a step; the exit code, boxes shown, settings file and process-wide Program
// are checked after the run. The fixtures further down start the program as separate processes
// instead, find its windows by class and caption, and judge it by window state and exit code.
class ShellStartupTest : public TProgramTest {};

// No settings file is written first, so the keys read back at the end are the ones the program
// made itself.
TEST_F(ShellStartupTest, FirstStartMakesDefaultsAndShowsTheDirectoryLayout) {
  std::string caption, className, templateName;
  User.Then([&] {
    caption = [] {
      char text[100] = {};
      GetWindowText(Main().HWindow, text, sizeof text);
      return std::string(text);
    }();
    className = GetWindowClassName(Main().HWindow);
    templateName = Main().TemplateName;
    EXPECT_EQ(FieldText(108), "c:\\");
    EXPECT_EQ(FieldText(109), "c:\\");
    // The list shows a folder as [NAME] and a drive as [-x-], so these three entries prove that
    // both kinds are listed for c:\.
    std::vector<std::string> items = Items(105);
    EXPECT_NE(std::find(items.begin(), items.end(), "[WINDOWS]"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "[-c-]"), items.end());
    EXPECT_NE(std::find(items.begin(), items.end(), "[-h-]"), items.end());
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(caption, "Koplmate v4.1 [tm]");
  EXPECT_EQ(className, "Koplmate");
  EXPECT_EQ(templateName, "DIALOG_KOPLMATSEP");
  EXPECT_TRUE(BoxTexts().empty()) << User.TranscriptText();
  EXPECT_EQ(IniValue("KoplOnly"), "1");
  EXPECT_EQ(IniValue("SelectSeparate"), "1");
  EXPECT_EQ(IniValue("Path1"), "c:\\");
  EXPECT_EQ(IniValue("Path2"), "c:\\");
  EXPECT_EQ(Program.QuitRequested, 1);
}

TEST_F(ShellStartupTest, DebugSwitchIsExactlySlashCapitalD) {
  // The near misses each break one part of the rule: lower case, a letter too many, the letter
  // missing, and text before the slash.
  struct TRow {
    const char* Argument;
    bool Debug;
  };
  const TRow rows[] = {{"/D", true}, {"/d", false}, {"/Dx", false}, {"/", false}, {"x/D", false}};
  for (size_t row = 0; row < std::size(rows); ++row) {
    SCOPED_TRACE(testing::Message() << "row " << row << ": " << rows[row].Argument);
    // The program keeps its state in these globals, and one test runs it five times, so a debug
    // mode left by the first row would otherwise leak into the next.
    Program = {};
    Settings = {};
    // A new user for each row keeps the transcript to that one run, which the test for an empty
    // list of boxes relies on.
    TProgramUser user;
    if (rows[row].Debug) {
      user.OnMessageBox("Debug Alert", "Debug Mode Is ON").Press(IDOK);
      user.OnMessageBox(nullptr).Always().Press(IDOK);  // the other debug messages
    }
    user.Then([] { Press(1); });
    EXPECT_EQ(RunProgram({rows[row].Argument}), 0);
    EXPECT_EQ(Program.DebugMode, rows[row].Debug ? 1 : 0);
    EXPECT_EQ(user.Shown("MessageBox").empty(), !rows[row].Debug) << user.TranscriptText();
  }
}

TEST_F(ShellStartupTest, DebugAlertComesWithEveryMainWindowAfterARestart) {
  WriteSettings({});
  User.OnMessageBox("Debug Alert", "Debug Mode Is ON").Always().Press(IDOK);
  User.OnMessageBox(nullptr).Always().Press(IDOK);
  // Accepting the changed options makes the program build its main window again within the same
  // run. The first step opens this dialog with button 110, and the second step runs on the new
  // window and ends the program.
  User.OnDialog("DIALOG_OPTIONS").PickRadio(138).Check(143).Press(IDOK);
  User.Then([] { Press(110); });
  User.Then([] { Press(1); });
  EXPECT_EQ(RunProgram({"/D"}), 0);
  int alerts = 0;
  // Other debug messages are in the transcript too, so only the captions of the alert are counted:
  // one for the window before the restart and one for the window after it, 2 in all.
  for (const TTranscriptEntry& entry : User.Shown("MessageBox")) {
    if (entry.Shown.Caption == "Debug Alert") ++alerts;
  }
  EXPECT_EQ(alerts, 2) << User.TranscriptText();
}

TEST_F(ShellStartupTest, SystemMenuCloseEndsTheProgramLikeDone) {
  WriteSettings({"Path1=c:\\windows", "Path2=c:\\"});
  User.Then([] { SendMessage(Main().HWindow, WM_CLOSE, 0, 0); });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Program.QuitRequested, 1);
  EXPECT_EQ(IniValue("Path1"), "c:\\windows");
}

TEST_F(ShellStartupTest, BorlandLookWithoutTheLibraryGivesPlainWindowsAndBoxes) {
  // These keys choose the batch layout, whose missing batches bring up a box at once. That gives
  // the test a message box whose look it can check.
  WriteSettings({"UseBorDlg=1", "UseBatchFile=1", "SelectSeparate=0"});
  User.OnMessageBox("Error").Press(IDOK);  // no batches
  std::string className;
  User.Then([&] {
    className = GetWindowClassName(Main().HWindow);
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Program.BwccFound, 0);
  EXPECT_EQ(className, "Koplmate");
  // This must stop the test on a wrong count, because the next line reads element 0.
  ASSERT_EQ(User.Shown("MessageBox").size(), 1u);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Look, TLook::Plain);
  EXPECT_EQ(User.Shown("ModelessDialog")[0].Shown.TemplateName, "DIALOG_KOPLMATBAT");
  // Falling back to the plain look is for this run only; the user's choice stays in the file.
  EXPECT_EQ(IniValue("UseBorDlg"), "1");
}

TEST_F(ShellStartupTest, BorlandLookWithTheLibraryUsesItsTemplatesClassAndBoxes) {
  // The library in place is the only difference from the test before, so the changed class,
  // template suffix and box look all come from it.
  PlaceBwcc();
  WriteSettings({"UseBorDlg=1", "UseBatchFile=1", "SelectSeparate=0"});
  User.OnMessageBox("Error").Press(IDOK);
  std::string className;
  User.Then([&] {
    className = GetWindowClassName(Main().HWindow);
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(Program.BwccFound, 1);
  EXPECT_EQ(className, "BorDlgUp");
  ASSERT_EQ(User.Shown("MessageBox").size(), 1u);
  EXPECT_EQ(User.Shown("MessageBox")[0].Shown.Look, TLook::Borland);
  EXPECT_EQ(User.Shown("ModelessDialog")[0].Shown.TemplateName, "DIALOG_KOPLMATBAT_BWCC");
}

// Both copies are the real program in processes of their own; this process only looks on
// through the window lookup, as a person looks at the screen.
class ShellSecondCopyTest : public TProgramTest {
 protected:
  // Runs also when an ASSERT leaves a test early, so a first copy still open is asked to end and
  // given up to 10 seconds.
  ~ShellSecondCopyTest() override {
    if (First.state() == QProcess::NotRunning) return;
    First.terminate();
    First.waitForFinished(10000);
  }

  // Both copies get this test's prefix and runtime folder, so they share one settings file and
  // this process can find their windows. The offscreen platform spares them a display.
  void Prepare(QProcess& copy) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("KOPLMATE_PREFIX", QString::fromStdString(Prefix()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(RuntimeDir()));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    copy.setProcessEnvironment(environment);
    copy.setWorkingDirectory(QString::fromStdString(DriveDir('C')));
  }

  // Starts the first copy and gives its main window once it is announced.
  HWND StartFirstCopy() {
    Prepare(First);
    First.start(KOPLMA41_PATH, {});
    if (!First.waitForStarted(10000)) return nullptr;
    // Up to 500 looks with a 20 ms wait between them give about 10 seconds. Waiting on the process
    // instead of sleeping returns at once when the copy has already ended.
    for (int i = 0; i < 500; ++i) {
      if (HWND window = FindWindow("Koplmate", "Koplmate v4.1 [tm]")) return window;
      First.waitForFinished(20);
    }
    return nullptr;
  }

  // Gives the exit code, or -1 when the copy does not start, crashes or runs longer than 20
  // seconds, so 0 can only mean a normal end.
  int RunSecondCopy() {
    QProcess second;
    Prepare(second);
    second.start(KOPLMA41_PATH, {});
    if (!second.waitForFinished(20000)) {
      second.kill();
      second.waitForFinished();
      return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
  }

  QProcess First;
};

TEST_F(ShellSecondCopyTest, SecondCopyRestoresTheMinimisedFirstAndEnds) {
  WriteSettings({"Path1=c:\\", "Path2=c:\\"});
  HWND first = StartFirstCopy();
  ASSERT_NE(first, nullptr);
  ShowWindow(first, 2);  // minimised
  // Without this the later check could pass on a window that was never minimised.
  ASSERT_TRUE(IsIconic(first));
  EXPECT_EQ(RunSecondCopy(), 0);
  EXPECT_FALSE(IsIconic(first));
  EXPECT_EQ(First.state(), QProcess::Running);
  // A termination signal ends the first copy the way the quit message does.
  First.terminate();
  ASSERT_TRUE(First.waitForFinished(10000));
  EXPECT_EQ(First.exitCode(), 0);
}

TEST_F(ShellSecondCopyTest, SecondCopyLookingForTheWrongClassFindsNothingAndEnds) {
  // The file asks for the Borland look, but without BWCC.DLL the first copy is "Koplmate".
  WriteSettings({"UseBorDlg=1", "Path1=c:\\", "Path2=c:\\"});
  HWND first = StartFirstCopy();
  ASSERT_NE(first, nullptr);
  ShowWindow(first, 2);
  ASSERT_TRUE(IsIconic(first));
  EXPECT_EQ(RunSecondCopy(), 0);
  // The second copy ended normally but left the first one minimised, the opposite of the test
  // before.
  EXPECT_TRUE(IsIconic(first));
}

// A BWCC.DLL planted in the folder the program is started from, beside the real one in the
// system directory: the planted file's constructor leaves a mark if it is ever loaded.
class ShellPlantedLibraryStartTest : public ShellSecondCopyTest,
                                 public ::testing::WithParamInterface<const char*> {};

TEST_P(ShellPlantedLibraryStartTest, APlantedBwccInTheStartFolderNeverRuns) {
  PlaceBwcc();
  MakeHostDir(HostFile('C', "STICK"));
  ASSERT_TRUE(QFile::copy(TESTLIB_PLANTED_PATH, QString::fromStdString(HostFile('C', "STICK/BWCC.DLL"))));
  const std::string mark = HostFile('C', "PLANTED.RAN");
  WriteSettings({GetParam(), "Path1=c:\\", "Path2=c:\\"});
  // Prepare sets the environment and the C: root as working directory, so the mark variable and
  // the STICK folder must be set after it, or they would be overwritten.
  Prepare(First);
  QProcessEnvironment environment = First.processEnvironment();
  environment.insert("PLANTED_LIBRARY_MARK", QString::fromStdString(mark));
  First.setProcessEnvironment(environment);
  First.setWorkingDirectory(QString::fromStdString(HostFile('C', "STICK")));
  First.start(KOPLMA41_PATH, {});
  ASSERT_TRUE(First.waitForStarted(10000));
  // The parameter serves twice, as a line of the settings file and as the choice of the window
  // class to wait for.
  const bool borland = std::string(GetParam()) == "UseBorDlg=1";
  HWND window = nullptr;
  for (int i = 0; i < 500 && !window; ++i) {
    window = FindWindow(borland ? "BorDlgUp" : "Koplmate", "Koplmate v4.1 [tm]");
    if (!window) First.waitForFinished(20);
  }
  EXPECT_NE(window, nullptr) << "the main window in the look asked for, from the real library";
  First.terminate();
  ASSERT_TRUE(First.waitForFinished(10000));
  EXPECT_EQ(First.exitCode(), 0);
  // Read only after the copy has ended, so a load at any moment of its life would show.
  EXPECT_FALSE(ReadHostFile(mark).has_value()) << "the planted BWCC.DLL was loaded";
}

INSTANTIATE_TEST_SUITE_P(BothLooks, ShellPlantedLibraryStartTest,
                         ::testing::Values("UseBorDlg=0", "UseBorDlg=1"));

// A termination signal while start-up still shows a settings message, before any
// application object exists, ends the program the way the quit message does: exit code 0.
TEST_F(ShellSecondCopyTest, ASignalDuringTheStartUpMessageEndsWithZero) {
  // An INI of this other name, with KOPLMATE.INI absent, makes the start stop at a box titled
  // "Error".
  WriteHostFile(HostFile('C', "WINDOWS/KOPLMA82.INI"), "[KOPLMATE]\r\n");
  std::remove(IniFile().c_str());
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(testing::Message() << "signal " << signal);
    QProcess copy;
    Prepare(copy);
    copy.start(KOPLMA41_PATH, {});
    ASSERT_TRUE(copy.waitForStarted(10000));
    HWND box = nullptr;
    for (int i = 0; i < 500 && !box; ++i) {
      box = FindWindow(nullptr, "Error");
      if (!box) copy.waitForFinished(20);
    }
    ASSERT_NE(box, nullptr) << "the start-up message never showed";
    // Proves that the signal below arrives while only the message is up.
    EXPECT_EQ(FindWindow("Koplmate", "Koplmate v4.1 [tm]"), nullptr) << "no main window yet";
    // QProcess::terminate sends SIGTERM alone, so the other two signals need kill.
    kill(static_cast<pid_t>(copy.processId()), signal);
    ASSERT_TRUE(copy.waitForFinished(10000));
    // A process killed by the signal itself would report CrashExit; a normal exit shows that the
    // program handled it.
    EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(copy.exitCode(), 0);
    // The next start is a normal one again.
    WriteHostFile(HostFile('C', "WINDOWS/KOPLMA82.INI"), "[KOPLMATE]\r\n");
  }
}

// A folder in the place of KOPLMATE.INI: a box for each save and one for the reading, then
// the main window as after a load of a file without keys; the paths' save at the close
// gives one box.
TEST_F(ShellStartupTest, FolderInPlaceOfTheSettingsFileGivesOneBoxPerSaveAndRead) {
  // A folder under the file's name makes every attempt to open it for reading or writing fail.
  MakeHostDir(IniFile());
  const std::string writeFailed = "Error in writing to KOPLMATE.INI - ReSelect Options";
  User.OnMessageBox("Error").Always().Press(IDOK);
  std::vector<std::string> beforeWindow;
  User.Then([&] {
    // Taken before the window closes, this separates the boxes of start-up from the one that the
    // close adds.
    beforeWindow = BoxTexts();
    EXPECT_EQ(FieldText(108), "c:\\");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(beforeWindow,
            (std::vector<std::string>{
                writeFailed, "Error in KOPLMATE.INI - ReSelect Options",
                "Replacing KOPLMATE.INI with upgraded KOPLMATE.INI - please reset your Options",
                writeFailed}));
  std::vector<std::string> all = beforeWindow;
  // Four boxes from start-up and one from saving the paths at the close make five.
  all.push_back(writeFailed);
  EXPECT_EQ(BoxTexts(), all);
  // The folder is still there and nothing was written into it.
  EXPECT_TRUE(HostNames(IniFile()).empty());
}

}  // namespace
