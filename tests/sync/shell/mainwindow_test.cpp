// The main window: directory walks in both kinds of mode, caption, help, closing steps.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <set>

#include "kernel/codepage.h"
#include "user/dialogs.h"
#include "user/window.h"
#include "user/windefs.h"
#include "winhelp/winhelp.h"
#include "sync/settings/options.h"
#include "sync/shell/mainwindow.h"
#include "sync/shell/programstate.h"
#include "tests/sync/shell/programtest.h"

namespace {

class ShellMainWindowTest : public TProgramTest {
 protected:
  void SetUp() override {
    MakeHostDir(HostFile('C', "Work/Alpha/Deep"));
    MakeHostDir(HostFile('C', "Work/Beta"));
    MapDrive('D');
    MakeHostDir(HostFile('D', "WORK"));
  }
  static void TypeIntoFocus(const QString& text) {
    QWidget* field = WidgetOf(Main().HWindow)->focusWidget();
    ASSERT_NE(field, nullptr);
    for (QChar c : text) QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c), {});
  }
  static std::string Caption() {
    char text[100] = {};
    GetWindowText(Main().HWindow, text, sizeof text);
    return text;
  }
  // What a list or a field shows on the screen, in UTF-8.
  static std::set<std::string> ScreenItems(int id) {
    std::set<std::string> items;
    auto* list = qobject_cast<QListWidget*>(WidgetOf(GetDlgItem(Main().HWindow, id)));
    for (int i = 0; list != nullptr && i < list->count(); ++i) {
      items.insert(list->item(i)->text().toStdString());
    }
    return items;
  }
  static std::string ScreenText(int id) {
    auto* field = qobject_cast<QLineEdit*>(WidgetOf(GetDlgItem(Main().HWindow, id)));
    return field != nullptr ? field->text().toStdString() : "<no field>";
  }
};

TEST_F(ShellMainWindowTest, SeparateModeWalksEachListOnItsOwn) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    EXPECT_EQ(FieldText(108), "c:\\work");
    EXPECT_EQ(FieldText(109), "d:\\work");
    DoubleClick(105, "[Alpha]");
    EXPECT_EQ(FieldText(108), "c:\\work\\alpha");
    EXPECT_EQ(FieldText(109), "d:\\work");
    DoubleClick(105, "[..]");
    DoubleClick(105, "[..]");
    EXPECT_EQ(FieldText(108), "c:\\");
    EXPECT_EQ(FieldText(109), "d:\\work");
    DoubleClick(106, "[-h-]");
    EXPECT_EQ(FieldText(109), "h:\\");
    EXPECT_EQ(FieldText(108), "c:\\");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("Path1"), "c:\\");
  EXPECT_EQ(IniValue("Path2"), "h:\\");
}

TEST_F(ShellMainWindowTest, ModesFollowingDir1ShowDir1sPathOnDir2sDriveInLowerCase) {
  WriteSettings({"SelectSeparate=0", "UseDir1=1", "Path1=c:\\work", "Path2=d:\\elsewhere"});
  User.Then([] {
    EXPECT_EQ(FieldText(165), "Directories");
    EXPECT_EQ(FieldText(166), "Disk 2");
    EXPECT_EQ(FieldText(109), "d:\\work");
    EXPECT_EQ(Items(106), (std::vector<std::string>{"[-c-]", "[-d-]", "[-h-]"}));
    DoubleClick(105, "[Alpha]");
    DoubleClick(105, "[Deep]");
    EXPECT_EQ(FieldText(108), "c:\\work\\alpha\\deep");
    EXPECT_EQ(FieldText(109), "d:\\work\\alpha\\deep");
    // A drive of Dir2's list changes only the drive letter, taken from the Dir1 field.
    DoubleClick(106, "[-h-]");
    EXPECT_EQ(FieldText(109), "h:\\work\\alpha\\deep");
    EXPECT_EQ(Items(106), (std::vector<std::string>{"[-c-]", "[-d-]", "[-h-]"}));
    DoubleClick(105, "[..]");
    EXPECT_EQ(FieldText(109), "h:\\work\\alpha");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
}

// The window's paths hold 79 characters: a directory whose path is longer is not entered,
// not even as the shorter name its cut path would give.
TEST_F(ShellMainWindowTest, ADirectoryBeyondSeventyNineCharactersIsNotEntered) {
  const std::string deep = "AAAAAAAAAAAA/AAAAAAAAAAAA/AAAAAAAAAAAA/AAAAAAAAAAAA/AAAAAAAAAAAA";
  MakeHostDir(HostFile('C', deep + "/BBBBBBBBBBBB"));
  MakeHostDir(HostFile('C', deep + "/BBBBBBBBBBB"));
  MakeHostDir(HostFile('C', deep + "/CCCC"));
  const std::string dir = "c:\\aaaaaaaaaaaa\\aaaaaaaaaaaa\\aaaaaaaaaaaa\\aaaaaaaaaaaa\\aaaaaaaaaaaa";
  ASSERT_EQ(dir.size(), 67u);
  WriteSettings({"Path1=" + dir, "Path2=d:\\work"});
  std::string shown;
  User.Then([&] {
    shown = FieldText(108);
    DoubleClick(105, "[BBBBBBBBBBBB]");  // 80 characters
    EXPECT_EQ(FieldText(108), shown);
    DoubleClick(105, "[CCCC]");  // 72 characters
    EXPECT_EQ(FieldText(108), shown + "\\cccc");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(shown, dir);
}

TEST_F(ShellMainWindowTest, PathsThatCannotBeEnteredShowDriveCsRoot) {
  WriteSettings({"Path1=c:\\gone", "Path2=q:\\"});
  User.Then([] {
    EXPECT_EQ(FieldText(108), "c:\\");
    EXPECT_EQ(FieldText(109), "c:\\");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
}

// A stick keeps its letter while it is away, but a directory on it cannot be entered then:
// the window shows C:'s root instead, and that is what the close stores. Plugged in before
// the start, the stick's directory is shown and kept.
TEST_F(ShellMainWindowTest, DirectoryOnAStickThatIsAwayShowsAndStoresDriveCsRoot) {
  const std::string stick = MediaRoot() + "/STICK";
  MakeHostDir(stick + "/PAPERS");
  const std::string uuidLink = DiskByUuid() + "/1111-AAAA";
  ASSERT_EQ(symlink("../../sdb1", uuidLink.c_str()), 0);
  WriteHostFile(Prefix() + "/volumes", "a: uuid 1111-AAAA\n");
  struct TRow {
    bool Plugged;
    const char* Shown;
  } rows[] = {{false, "c:\\"}, {true, "a:\\papers"}};
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Plugged ? "plugged in" : "away");
    Program = {};
    Settings = {};
    TProgramUser user;
    WriteHostFile(MountTable(),
                  row.Plugged ? Root() + "/dev/sdb1 " + stick + " vfat rw,nosuid,nodev 0 0\n" : "");
    WriteSettings({"Path1=a:\\papers", "Path2=c:\\work"});
    std::string shown;
    user.Then([&] {
      shown = FieldText(108);
      EXPECT_EQ(FieldText(109), "c:\\work");
      Press(1);
    });
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(shown, row.Shown);
    EXPECT_EQ(IniValue("Path1"), row.Shown);
    EXPECT_EQ(IniValue("Path2"), "c:\\work");
    EXPECT_TRUE(user.Shown("MessageBox").empty()) << user.TranscriptText();
  }
}

// Folders named in UTF-8 show their letters; a Latin-1 name shows as its bytes read in
// Windows-1252; two names that are one DOS name show neither.
TEST_F(ShellMainWindowTest, AccentedFolderNamesShowTheirLetters) {
  MakeHostDir(HostFile('C', "Work/Übung/Müll"));
  MakeHostDir(HostFile('C', "Work/\xC4lt"));
  MakeHostDir(HostFile('C', "Work/Ärger"));
  MakeHostDir(HostFile('C', "Work/\xC4rger"));
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    EXPECT_EQ(ScreenItems(105), (std::set<std::string>{"[..]", "[Alpha]", "[Beta]", "[Übung]",
                                                       "[Ält]", "[-c-]", "[-d-]", "[-h-]"}));
    DoubleClick(105, "[\xDC" "bung]");
    EXPECT_EQ(FieldText(108), "c:\\work\\\xDC" "bung");
    EXPECT_EQ(ScreenText(108), "c:\\work\\Übung");
    EXPECT_EQ(ScreenItems(105),
              (std::set<std::string>{"[..]", "[Müll]", "[-c-]", "[-d-]", "[-h-]"}));
    DoubleClick(105, "[M\xFC" "ll]");
    EXPECT_EQ(ScreenText(108), "c:\\work\\Übung\\müll");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("Path1"), "c:\\work\\\xDC" "bung\\m\xFC" "ll");
  EXPECT_TRUE(HostExists(HostFile('C', "Work/Übung/Müll")));
}

TEST_F(ShellMainWindowTest, MinimisedCaptionIsShortAndRestoredCaptionFull) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    EXPECT_EQ(Caption(), "Koplmate v4.1 [tm]");
    WidgetOf(Main().HWindow)->showMinimized();
  });
  User.Then([] {
    EXPECT_EQ(Caption(), "Koplmate");
    WidgetOf(Main().HWindow)->showNormal();
  });
  User.Then([] {
    EXPECT_EQ(Caption(), "Koplmate v4.1 [tm]");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
}

TEST_F(ShellMainWindowTest, F1AndTheHelpButtonOpenTheIndexAndClosingClosesHelp) {
  PlaceHelpFile();
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    Key(Qt::Key_F1);
    EXPECT_TRUE(CurrentHelpTopic().Open);
    EXPECT_EQ(CurrentHelpTopic().Context, 0u);
    WinHelp(Main().HWindow, "KOPLMA41.HLP", HELP_QUIT, 0);
    Press(998);
    EXPECT_TRUE(CurrentHelpTopic().Open);
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  std::vector<unsigned> commands;
  for (const TTranscriptEntry& entry : User.Shown("Help")) {
    EXPECT_EQ(entry.HelpFile, "KOPLMA41.HLP");
    commands.push_back(entry.HelpCommand);
  }
  EXPECT_EQ(commands, (std::vector<unsigned>{HELP_INDEX, HELP_QUIT, HELP_INDEX, HELP_QUIT}));
  EXPECT_FALSE(CurrentHelpTopic().Open);
}

TEST_F(ShellMainWindowTest, EmptyDir2FieldIsReportedAndNeitherPathIsSaved) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.OnMessageBox("Error", "Directory Path 2 is invalid and will not be saved").Press(IDOK);
  User.Then([] {
    Type(108, "c:\\work\\beta");
    Type(109, "");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("Path1"), "c:\\work");
  EXPECT_EQ(IniValue("Path2"), "d:\\work");
}

TEST_F(ShellMainWindowTest, TypedPathIsStoredAsTypedAndCutToTheFieldsForty) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    Type(108, "C:\\Not There");
    Type(109, "d:\\" + std::string(50, 'x'));
    EXPECT_EQ(FieldText(109).size(), 40u);
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(IniValue("Path1"), "C:\\Not There");
  EXPECT_EQ(IniValue("Path2"), "d:\\" + std::string(37, 'x'));
}

// Accented paths typed by the user are stored so that an editor of this system reads
// them, and read back in the programs' letters.
TEST_F(ShellMainWindowTest, TypedAccentedPathsAreStoredInUtf8) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    // The letters beyond ASCII come as the key events of a keyboard that has them.
    Type(108, "c:\\");
    TypeIntoFocus(QString::fromUtf8("\xC3\x9C" "bung"));
    Type(109, "d:\\M");
    TypeIntoFocus(QString::fromUtf8("\xC3\xBC" "ll"));
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  const std::string ini = ReadHostFile(HostFile('C', "WINDOWS/KOPLMATE.INI")).value_or("");
  EXPECT_TRUE(IsValidUtf8(ini));
  EXPECT_NE(ini.find("Path1=c:\\\xC3\x9C" "bung\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Path2=d:\\M\xC3\xBC" "ll\n"), std::string::npos) << ini;
  EXPECT_EQ(IniValue("Path1"), "c:\\\xDC" "bung");
  EXPECT_EQ(IniValue("Path2"), "d:\\M\xFC" "ll");
}

// A Path1 in UTF-8 whose last folder has letters Windows-1252 lacks names that folder as
// the directory list shows it, and is stored back as the editor wrote it.
TEST_F(ShellMainWindowTest, Utf8PathWithLettersWindows1252LacksEntersItsFolder) {
  const std::string hostPath = "c:\\\xC3\x9C" "bung\\\xE4\xB8\xAD\xE6\x96\x87";
  MakeHostDir(HostFile('C', "\xC3\x9C" "bung/\xE4\xB8\xAD\xE6\x96\x87"));
  WriteSettings({"Path1=" + hostPath, "Path2=d:\\work"});
  User.Then([] {
    EXPECT_EQ(FieldText(108), "c:\\\xDC" "bung\\\xE4\xB8\xAD\xE6\x96\x87");
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_NE(Ini().find("Path1=" + hostPath + "\n"), std::string::npos) << Ini();
  EXPECT_TRUE(IsValidUtf8(Ini()));
}

TEST_F(ShellMainWindowTest, SystemMenuHasNeitherSizeNorMaximize) {
  WriteSettings({"Path1=c:\\work", "Path2=d:\\work"});
  User.Then([] {
    QWidget* window = WidgetOf(Main().HWindow);
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    Press(1);
  });
  EXPECT_EQ(RunProgram(), 0);
}

// What the help says of the keyboard: Enter in the main window runs Kopl, and Escape closes
// the window as Done does, keeping the two paths.
TEST_F(ShellMainWindowTest, EnterRunsKoplAndEscapeClosesAsDoneDoes) {
  WriteSettings({"Path1=c:\\work\\beta", "Path2=d:\\work"});
  User.OnDialog("DIALOG_DONE").Press(IDOK);
  User.Then([] { Key(Qt::Key_Return); });
  User.Then([] {
    Type(109, "c:\\work\\alpha");
    Key(Qt::Key_Escape);
  });
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_EQ(DialogTemplates(), (std::vector<std::string>{"DIALOG_DONE"}));
  EXPECT_EQ(IniValue("Path1"), "c:\\work\\beta");
  EXPECT_EQ(IniValue("Path2"), "c:\\work\\alpha");
}

// Enter in a directory list opens the item the keyboard chose there, as a double-click
// does, in both looks; the fields follow. Enter in a field still runs the Kopl.
struct TEnterRow {
  bool Borland;
  std::vector<std::string> Settings;
  int List;
  const char* Item;
  const char* Dir1;
  const char* Dir2;
};

TEST_F(ShellMainWindowTest, EnterInADirectoryListOpensTheChosenItem) {
  PlaceBwcc();
  // The last Kopl of each row finds both its directories.
  MakeHostDir(HostFile('D', "WORK/Alpha"));
  MakeHostDir(HostFile('H', "WORK"));
  const TEnterRow rows[] = {
      {false, {}, 105, "[Alpha]", "c:\\work\\alpha", "d:\\work"},
      {false, {}, 105, "[..]", "c:\\", "d:\\work"},
      {false, {}, 106, "[-h-]", "c:\\work", "h:\\"},
      {true, {"UseBorDlg=1"}, 105, "[Beta]", "c:\\work\\beta", "d:\\work"},
      {true, {"UseBorDlg=1"}, 106, "[..]", "c:\\work", "d:\\"},
      {false, {"SelectSeparate=0", "UseDir1=1"}, 105, "[Alpha]", "c:\\work\\alpha", "d:\\work\\alpha"},
      {false, {"SelectSeparate=0", "UseDir1=1"}, 106, "[-h-]", "c:\\work", "h:\\work"},
      {true, {"SelectSeparate=0", "UseDir1=1", "UseBorDlg=1"}, 106, "[-c-]", "c:\\work", "c:\\work"},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    const TEnterRow& r = rows[row];
    WriteSettingsOnWork(r.Settings);
    TProgramUser user;
    user.OnDialog("Done").Press(IDOK);
    user.Then([&] {
      EXPECT_EQ(Main().TemplateName.find("_BWCC") != std::string::npos, r.Borland) << "row " << row;
      auto* list = qobject_cast<QListWidget*>(WidgetOf(GetDlgItem(Main().HWindow, r.List)));
      ASSERT_NE(list, nullptr) << "row " << row;
      const std::vector<std::string> items = Items(r.List);
      const auto found = std::find(items.begin(), items.end(), r.Item);
      ASSERT_NE(found, items.end()) << "row " << row;
      list->setFocus();
      list->setCurrentRow(static_cast<int>(found - items.begin()));
      Key(Qt::Key_Return);
      EXPECT_EQ(FieldText(108), r.Dir1) << "row " << row;
      EXPECT_EQ(FieldText(109), r.Dir2) << "row " << row;
      EXPECT_EQ(GetFocus(), GetDlgItem(Main().HWindow, r.List)) << "row " << row;
      // Enter with nothing chosen in the list does nothing either.
      list->setCurrentRow(-1);
      Key(Qt::Key_Return);
      EXPECT_EQ(FieldText(108), r.Dir1) << "row " << row;
      SetFocus(GetDlgItem(Main().HWindow, 108));
      Key(Qt::Key_Return);
    });
    user.Then([] { Press(1); });
    EXPECT_EQ(RunProgram(), 0) << "row " << row;
    EXPECT_EQ(user.Shown("ModalDialog").size(), 1u) << "row " << row << ": only the field's Enter ran a Kopl";
    ReleaseBwccAfterRun();
  }
}

// Keys sent to the main window while a dialog of the program is up, as a tool sends them
// to a window, do nothing there; nor does the repeat of the Enter that started a Kopl, once
// the confirmation it brought up has the keyboard.
TEST_F(ShellMainWindowTest, KeysSentToTheMainWindowBehindADialogDoNothing) {
  enum class TSend { IntoTheMainBehindTheOptions, RepeatOfTheStartingEnter, IntoTheMainBehindTheConfirmation };
  const TSend rows[] = {TSend::IntoTheMainBehindTheOptions, TSend::RepeatOfTheStartingEnter,
                        TSend::IntoTheMainBehindTheConfirmation};
  for (size_t row = 0; row < std::size(rows); ++row) {
    WriteHostFile(HostFile('C', "Work/Beta/A.TXT"), "new");
    WriteHostFile(HostFile('D', "WORK/A.TXT"), "old");
    SetHostTime(HostFile('D', "WORK/A.TXT"), timespec{946684800, 0});
    // Without backups the skipped file stays where it is, under its name.
    WriteSettings({"Path1=c:\\work\\beta", "Path2=d:\\work", "CreateBackup=0"});
    TProgramUser user;
    if (rows[row] == TSend::IntoTheMainBehindTheOptions) {
      user.OnDialog("DIALOG_OPTIONS").PressKeyInOwner(Qt::Key_Return).ExpectOpen().Press(IDCANCEL);
      user.Then([] { Press(110); });
    } else {
      user.OnDialog("DIALOG_TRANSFERCONF")
          .RepeatKey(Qt::Key_Return)
          .ExpectOpen()
          .PressKeyInOwner(Qt::Key_Return)
          .PressKeyInOwner(Qt::Key_Escape)
          .ExpectOpen()
          .Press(152);
      user.OnDialog("DIALOG_DONE").Press(IDOK);
      if (rows[row] == TSend::RepeatOfTheStartingEnter) {
        user.Then([] { Key(Qt::Key_Return); });
      } else {
        user.Then([] { Press(111); });
      }
    }
    user.Then([] { Press(1); });
    EXPECT_EQ(RunProgram(), 0) << "row " << row;
    const std::vector<std::string> expected =
        rows[row] == TSend::IntoTheMainBehindTheOptions
            ? std::vector<std::string>{"DIALOG_OPTIONS"}
            : std::vector<std::string>{"DIALOG_TRANSFERCONF", "DIALOG_DONE"};
    std::vector<std::string> shown;
    for (const TTranscriptEntry& entry : user.Shown("ModalDialog")) shown.push_back(entry.Shown.TemplateName);
    EXPECT_EQ(shown, expected) << "row " << row;
    EXPECT_EQ(ReadHostFile(HostFile('D', "WORK/A.TXT")), "old") << "row " << row << ": the file was skipped";
  }
}

}  // namespace
