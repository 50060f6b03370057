// Whole installations in process: the welcome window, the default directory, the expanded
// files, BWCC.DLL, and the group with its three launchers.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QLineEdit>

#include "ddeml/ddeml.h"
#include "platform/ddeml/progman.h"
#include "user/cursors.h"
#include "user/window.h"
#include "setup/selectdir.h"
#include "setup/setupstate.h"
#include "setup/welcome.h"
#include "tests/setup/setuptestkit.h"

namespace {

// Runs the installer in process with a scripted user, then compares the host files, the Program
// Manager commands, the launchers and the boxes shown with what one installation should give. The
// answers must be queued before RunSetup, which goes through the whole installation before it
// returns. The tests of the path field, the debug switch and the cursor create the dialog or the
// welcome window directly instead. SetupState is shared by the installer and the tests, so tests
// with several rows clear it before each one.
const char* const GroupQuestion =
    "Do You Wish To Create A Program Manager Group And Icon For Koplmate v4.1 ?";

using SetupInstallTest = TSetupTest;

TEST_F(SetupInstallTest, DefaultInstallationExpandsEverythingAndMakesTheGroup) {
  // OK starts the installation. The welcome window is there again after it, and Cancel then ends
  // the installer.
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDOK);
  User.OnMessageBox("Create Group?", GroupQuestion).Press(IDYES);
  EXPECT_EQ(RunSetup(), 0);

  // Each pair is the name on the disk and the name after installation. Files.Expanded is looked up
  // by the disk name, so KOPLMA41.EXE is compared with the entry for KOPLMA41.EX_.
  const std::pair<const char*, const char*> installed[] = {
      {"FILE_ID.DIZ", "FILE_ID.DIZ"}, {"HELPFILE.WR_", "HELPFILE.WRI"}, {"README.TXT", "README.TXT"},
      {"VENDINFO.DIZ", "VENDINFO.DIZ"}, {"VENDOR.TXT", "VENDOR.TXT"},
      {"KOPLMA41.EX_", "KOPLMA41.EXE"}, {"KOPLMA41.HL_", "KOPLMA41.HLP"}};
  for (const auto& [diskName, name] : installed) {
    EXPECT_EQ(ReadHostFile(TargetHost(std::string("KOPLMATE/") + name)), Files.Expanded[diskName]) << name;
  }
  // The library goes to the Windows system directory and not to the target, so it is checked apart
  // from the list.
  EXPECT_EQ(ReadHostFile(TargetHost("WINDOWS/SYSTEM/BWCC.DLL")), Files.Expanded["BWCC.DL_"]);
  struct stat status {};
  ASSERT_EQ(stat(TargetHost("KOPLMATE/KOPLMA41.EXE").c_str(), &status), 0);
  // The launcher starts this file through env, which fails unless the host file may be executed.
  EXPECT_NE(status.st_mode & S_IXUSR, 0u);

  // The order is part of the check: Program Manager adds items to the active group, so the group
  // must be created and shown before the first AddItem.
  EXPECT_EQ(ProgmanCommands(),
            (std::vector<std::string>{
                "[CreateGroup(\"Pellorin - Koplmate v4.1\")]",
                "[ShowGroup(\"Pellorin - Koplmate v4.1\")]",
                "[AddItem(C:\\KOPLMATE\\KOPLMA41.EXE, Koplmate v4.1)]",
                "[AddItem(C:\\WINDOWS\\WRITE.EXE C:\\KOPLMATE\\HELPFILE.WRI, helpfile.wri)]",
                "[AddItem(C:\\WINDOWS\\NOTEPAD.EXE C:\\KOPLMATE\\README.TXT, readme.txt)]"}));
  EXPECT_EQ(ProgmanBlockSizes(), std::vector<size_t>(5, 122));

  std::string prefix = Xdg.Applications() + "/koplmate-pellorin-koplmate-v4-1-";
  auto exec = [](const std::string& file) {
    return SplitExecLine(UnescapeStringValue(ReadDesktopEntry(file)["Exec"]));
  };
  EXPECT_EQ(exec(prefix + "koplmate-v4-1.desktop"),
            (std::vector<std::string>{"env", "KOPLMATE_PREFIX=" + Prefix(),
                                      TargetHost("KOPLMATE/KOPLMA41.EXE")}));
  // The commands sent name WRITE.EXE and NOTEPAD.EXE, but the launchers must start the host
  // programs that stand in for them.
  EXPECT_EQ(exec(prefix + "helpfile-wri.desktop"),
            (std::vector<std::string>{"/opt/viewer", TargetHost("KOPLMATE/HELPFILE.WRI")}));
  EXPECT_EQ(exec(prefix + "readme-txt.desktop"),
            (std::vector<std::string>{"/opt/editor", TargetHost("KOPLMATE/README.TXT")}));
  EXPECT_TRUE(HostExists(Xdg.MergedMenus() + "/koplmate-pellorin-koplmate-v4-1.menu"));
  // A line is the caption, a bar and the text. Comparing the whole list also proves that no other
  // box came up.
  EXPECT_EQ(BoxLines(), std::vector<std::string>{std::string("Create Group?|") + GroupQuestion});
  std::vector<TTranscriptEntry> boxes = User.Shown("MessageBox");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Shown.Flags, MB_ICONQUESTION | MB_YESNO);
  EXPECT_NE(boxes[0].Shown.Owner, nullptr);
  // Busy selects the hourglass, so it must be back at zero when the installation is over.
  EXPECT_EQ(SetupState.Busy, 0);
}

// A target typed with an accented letter is made in UTF-8 on the host (in upper case from
// A to Z, as every target is made), and the launchers start the files there.
TEST_F(SetupInstallTest, AnAccentedTargetIsMadeUnderItsLetters) {
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
  // The byte FC is the letter ü in the Windows character set, which is how a Windows program
  // receives typed text.
  User.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, "C:\\M\xFC" "ll").Press(IDOK);
  User.OnMessageBox("Create Group?", GroupQuestion).Press(IDYES);
  EXPECT_EQ(RunSetup(), 0);
  // The state keeps the path as typed, in its single-byte form. Only the host name is converted.
  EXPECT_STREQ(SetupState.TargetDir, "C:\\M\xFC" "ll");
  EXPECT_EQ(ReadHostFile(TargetHost("MüLL/README.TXT")), Files.Expanded["README.TXT"]);
  EXPECT_EQ(ReadHostFile(TargetHost("MüLL/KOPLMA41.EXE")), Files.Expanded["KOPLMA41.EX_"]);
  // The raw byte must not reach the host as a file name, where it would not be valid UTF-8.
  EXPECT_FALSE(HostExists(TargetHost("M\xFC" "LL")));
  std::string prefix = Xdg.Applications() + "/koplmate-pellorin-koplmate-v4-1-";
  EXPECT_EQ(SplitExecLine(UnescapeStringValue(
                ReadDesktopEntry(prefix + "koplmate-v4-1.desktop")["Exec"])),
            (std::vector<std::string>{"env", "KOPLMATE_PREFIX=" + Prefix(),
                                      TargetHost("MüLL/KOPLMA41.EXE")}));
  EXPECT_EQ(BoxLines(), std::vector<std::string>{std::string("Create Group?|") + GroupQuestion});
}

TEST_F(SetupInstallTest, WelcomeAndWaitWindowsShowTheirTemplatesAndCaptions) {
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDOK);
  // After No the installer shows one more box, so that needs an answer too.
  User.OnMessageBox("Create Group?").Press(IDNO);
  User.OnMessageBox("Windows Group Not Created").Press(IDOK);
  RunSetup();
  std::vector<TTranscriptEntry> modeless = User.Shown("ModelessDialog");
  // The welcome window comes first and the wait window second. The directory dialog is modal and
  // so is listed separately below.
  ASSERT_EQ(modeless.size(), 2u) << User.TranscriptText();
  EXPECT_EQ(modeless[0].Shown.TemplateName, "DIALOG_WELCOME");
  EXPECT_EQ(modeless[0].Shown.Caption, "Welcome To The Koplmate v4.1 Installation Program");
  // The welcome window is the first window of the installer and has no owner, while the directory
  // dialog must have one.
  EXPECT_EQ(modeless[0].Shown.Owner, nullptr);
  EXPECT_EQ(modeless[1].Shown.TemplateName, "DIALOG_WAITUNZIP");
  EXPECT_EQ(modeless[1].Shown.Caption, "Installing....");
  std::vector<TTranscriptEntry> modal = User.Shown("ModalDialog");
  ASSERT_EQ(modal.size(), 1u);
  EXPECT_EQ(modal[0].Shown.Caption, "Directory Selection");
  EXPECT_NE(modal[0].Shown.Owner, nullptr);
}

TEST_F(SetupInstallTest, ExitInTheDirectoryDialogLeavesTheWelcomeWindow) {
  // Each OK opens the directory dialog once, and its Cancel leads back to the welcome window. The
  // third press ends the installer with nothing installed.
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDOK).Press(IDCANCEL);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDCANCEL);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDCANCEL);
  EXPECT_EQ(RunSetup(), 0);
  EXPECT_FALSE(HostExists(TargetHost("KOPLMATE")));
  EXPECT_TRUE(BoxLines().empty());
}

TEST_F(SetupInstallTest, DirectoryDialogOffersTheWholeDefaultSelected) {
  // The dialog is only created and not run, so its opening state can be read without a script.
  TSelectDirDialog dialog(nullptr);
  ASSERT_TRUE(dialog.Create());
  auto* edit = qobject_cast<QLineEdit*>(WidgetOf(GetDlgItem(dialog.HWindow, 112)));
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text().toStdString(), "C:\\KOPLMATE");
  // A selection that starts at 0 and covers the whole text means that the first key typed replaces
  // the default.
  EXPECT_EQ(edit->selectionStart(), 0);
  EXPECT_EQ(edit->selectedText().toStdString(), "C:\\KOPLMATE");
  // The target of 72 characters in the group tests is the longest this field takes.
  EXPECT_EQ(edit->maxLength(), 72);
  char product[32] = {};
  GetDlgItemText(dialog.HWindow, 111, product, sizeof product);
  EXPECT_STREQ(product, "Koplmate v4.1");
  // The default is already in the state once the dialog exists, before OK is pressed.
  EXPECT_STREQ(SetupState.TargetDir, "C:\\KOPLMATE");
}

// The person types a path over the default as the dialog opens: it replaces the whole
// default, and the installation goes there.
TEST_F(SetupInstallTest, APathTypedAsTheDialogOpensReplacesTheWholeDefault) {
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
  // The script object is kept so that the loop can add one key after another to the same dialog.
  TDialogScript typing = User.OnDialog("DIALOG_SELECTDIRECTORY");
  for (Qt::Key key : {Qt::Key_C, Qt::Key_Colon, Qt::Key_Backslash, Qt::Key_T, Qt::Key_O,
                      Qt::Key_O, Qt::Key_L, Qt::Key_S}) {
    typing.PressKey(key);
  }
  // The keys go in without Shift, so the text is in lower case. It is checked before OK, since a
  // default that was not replaced would show up here.
  typing.ExpectText(112, "c:\\tools").Press(IDOK);
  User.OnMessageBox("Create Group?").Press(IDNO);
  User.OnMessageBox("Windows Group Not Created").Press(IDOK);
  EXPECT_EQ(RunSetup(), 0);
  // The state holds the path in lower case as typed, while the directory on the host is TOOLS.
  EXPECT_STREQ(SetupState.TargetDir, "c:\\tools");
  EXPECT_EQ(ReadHostFile(TargetHost("TOOLS/README.TXT")), Files.Expanded["README.TXT"]);
}

// A screen reader finds the path field under the two lines above it, which ask for the
// directory and name the product.
TEST_F(SetupInstallTest, ThePathFieldIsNamedByTheLinesAboveIt) {
  TSelectDirDialog dialog(nullptr);
  ASSERT_TRUE(dialog.Create());
  QAccessibleInterface* field = QAccessible::queryAccessibleInterface(WidgetOf(GetDlgItem(dialog.HWindow, 112)));
  ASSERT_NE(field, nullptr);
  // The name is the text of both lines joined by a space, so a change to either line changes it.
  EXPECT_EQ(field->text(QAccessible::Name).toStdString(),
            "Please Enter The Directory In Which You Wish To Install Koplmate v4.1");
}

// Keys sent to the welcome window while a dialog or box of the installation is up, as a
// tool sends them to a window, do nothing there; nor does the repeat of the Enter that
// started the installation, once the dialog it opened has the keyboard.
TEST_F(SetupInstallTest, KeysSentToTheWelcomeWindowBehindADialogDoNothing) {
  enum class TSend { IntoTheWelcomeBehindTheDirectoryDialog, RepeatOfTheStartingEnter, IntoTheWelcomeBehindTheGroupQuestion };
  const TSend rows[] = {TSend::IntoTheWelcomeBehindTheDirectoryDialog, TSend::RepeatOfTheStartingEnter,
                        TSend::IntoTheWelcomeBehindTheGroupQuestion};
  for (size_t row = 0; row < std::size(rows); ++row) {
    SetupState = {};
    // The state is cleared and the installer put back on its disk, so no row depends on what the
    // row before left.
    StartOn(Disk);
    TScriptedUser user;
    if (rows[row] == TSend::RepeatOfTheStartingEnter) {
      // This row starts with a real Enter key, because the key repeated later must be the one that
      // opened the dialog. The other rows can press the button.
      user.OnDialog("DIALOG_WELCOME").PressEnter().Press(IDCANCEL);
    } else {
      user.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
    }
    if (rows[row] == TSend::IntoTheWelcomeBehindTheGroupQuestion) {
      user.OnDialog("DIALOG_SELECTDIRECTORY").Type(112, "C:\\ROW").Press(IDOK);
      // The key goes to the window behind the question, and ExpectOpen then checks that the
      // question is still there before it is answered.
      user.OnMessageBox("Create Group?").PressKeyInOwner(Qt::Key_Return).ExpectOpen().Press(IDNO);
      user.OnMessageBox("Windows Group Not Created").Press(IDOK);
    } else if (rows[row] == TSend::RepeatOfTheStartingEnter) {
      user.OnDialog("DIALOG_SELECTDIRECTORY").RepeatKey(Qt::Key_Return).ExpectOpen().Press(IDCANCEL);
    } else {
      // Enter and Space are both tried, as either key can press a button that has the focus.
      user.OnDialog("DIALOG_SELECTDIRECTORY")
          .PressKeyInOwner(Qt::Key_Return)
          .PressKeyInOwner(Qt::Key_Space)
          .ExpectOpen()
          .Press(IDCANCEL);
    }
    EXPECT_EQ(RunSetup(), 0) << "row " << row;
    // A second directory dialog would mean that a key had started another installation from the
    // welcome window.
    EXPECT_EQ(user.Shown("ModalDialog").size(), 1u) << "row " << row << user.TranscriptText();
    const bool installs = rows[row] == TSend::IntoTheWelcomeBehindTheGroupQuestion;
    // The default directory must stay absent in all three rows: two of them cancel and the third
    // installs to C:\ROW.
    EXPECT_EQ(HostExists(TargetHost("KOPLMATE")), false) << "row " << row;
    EXPECT_EQ(HostExists(TargetHost("ROW/README.TXT")), installs) << "row " << row;
    // The two boxes are the group question and the notice after No. The cancelled rows get to
    // neither.
    EXPECT_EQ(user.Shown("MessageBox").size(), installs ? 2u : 0u) << "row " << row << user.TranscriptText();
  }
}

struct TDebugRow {
  const char* Argument;
  bool DebugOn;
};

TEST_F(SetupInstallTest, OnlyAnExactSlashDTurnsDebugModeOn) {
  // The rows come close to the switch without matching it: lower case, a further letter, a
  // trailing space, an empty string and no argument at all.
  const TDebugRow rows[] = {{"/D", true}, {"/d", false}, {"/DX", false}, {"/D ", false}, {"", false}, {nullptr, false}};
  for (size_t row = 0; row < std::size(rows); ++row) {
    SetupState = {};
    TScriptedUser user;
    if (rows[row].DebugOn) user.OnMessageBox("Debug", "Debug Mode Is ON").Press(IDOK);
    // The constructor reads the argument and shows the box itself, so the window need not be
    // created or run.
    auto* window = new TWelcomeWindow(rows[row].Argument);
    EXPECT_EQ(SetupState.DebugOn, rows[row].DebugOn ? 1 : 0) << "row " << row;
    EXPECT_EQ(user.Shown("MessageBox").size(), rows[row].DebugOn ? 1u : 0u) << "row " << row;
    if (rows[row].DebugOn) {
      EXPECT_EQ(user.Shown("MessageBox")[0].Shown.Flags, MB_ICONINFORMATION);
    }
    delete window;
  }
}

TEST_F(SetupInstallTest, DebugModeTracesEveryStepWithSingleBackslashesAtTheDriveRoot) {
  User.OnMessageBox("Debug").Press(IDOK).Always();
  User.OnDialog("DIALOG_WELCOME").Press(IDOK).Press(IDCANCEL);
  User.OnDialog("DIALOG_SELECTDIRECTORY").Press(IDOK);
  User.OnMessageBox("Create Group?").Press(IDNO);
  User.OnMessageBox("Windows Group Not Created").Press(IDOK);
  RunSetup("/D");
  std::vector<std::string> traces;
  for (const TTranscriptEntry& entry : User.Shown("MessageBox")) {
    if (entry.Shown.Caption == "Debug") traces.push_back(entry.Shown.Text);
  }
  // The texts are compared exactly, including the two spaces after \SYSTEM. The library's path in
  // the system directory is traced before its path on the disk.
  std::vector<std::string> expected = {
      "Debug Mode Is ON", "Starting UnZip", "Begin BWCC-Specific Code",
      "BWCC.DL_ Is Available In The Current Directory", "C:\\WINDOWS\\SYSTEM",
      "C:\\WINDOWS\\SYSTEM\\BWCC.DLL", "BWCC.DLL Is Not Available In Your \\SYSTEM  Directory",
      "C:\\WINDOWS\\SYSTEM\\BWCC.DLL", "D:\\BWCC.DL_"};
  const char* sources[] = {"FILE_ID.DIZ", "HELPFILE.WR_", "README.TXT", "VENDINFO.DIZ",
                           "VENDOR.TXT", "KOPLMA41.EX_", "KOPLMA41.HL_"};
  const char* dests[] = {"FILE_ID.DIZ", "HELPFILE.WRI", "README.TXT", "VENDINFO.DIZ",
                         "VENDOR.TXT", "KOPLMA41.EXE", "KOPLMA41.HLP"};
  // The two arrays go together by index. Each file adds its source and then its destination, so
  // the 9 lines above grow by 7 times 2 to 23.
  for (size_t i = 0; i < std::size(sources); ++i) {
    expected.push_back(std::string("D:\\") + sources[i]);
    expected.push_back(std::string("C:\\KOPLMATE\\") + dests[i]);
  }
  EXPECT_EQ(traces, expected);
}

TEST_F(SetupInstallTest, CursorIsTheHourglassOnlyWhileBusy) {
  auto* window = new TWelcomeWindow(nullptr);
  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  // A known cursor is set first: when the installer is not busy the handler must leave it alone,
  // and only then does the hourglass prove anything.
  SetCursor(arrow);
  TMessage msg;
  SetupState.Busy = 0;
  window->WMSetCursor(msg);
  EXPECT_EQ(GetCursor(), arrow);
  SetupState.Busy = 1;
  window->WMSetCursor(msg);
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT));
  // The cursor and Busy outlive this test, so both are put back before the window goes.
  SetCursor(nullptr);
  SetupState.Busy = 0;
  delete window;
}

}  // namespace
