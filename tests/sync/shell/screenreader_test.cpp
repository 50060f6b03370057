// The program's windows as a screen reader reads them through Qt's accessibility
// interfaces, in both looks: the roles of the radio buttons and the names that the labels
// give to the lists, the combo box and the fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QAccessible>
#include <QApplication>
#include <QWidget>

#include "kernel/library.h"
#include "user/dialogs.h"
#include "user/window.h"
#include "tests/sync/shell/programtest.h"

namespace {

struct TNamedControl {
  int Id;
  const char* Name;
};

struct TReaderRow {
  const char* Template;
  std::vector<TNamedControl> Named;  // lists, combo and fields with the names they read
  std::vector<int> Radios;
};

const std::vector<int> OptionRadios = {134, 135, 136, 137, 138, 130, 131, 132, 133};
const std::vector<int> IncludeRadios = {145, 146, 178, 179};

const TReaderRow Rows[] = {
    {"DIALOG_KOPLMATSEP",
     {{108, "Dir 1:"}, {109, "Dir 2:"}, {105, "Directories 1"}, {106, "Directories 2"}},
     {}},
    {"DIALOG_KOPLMATBAT", {{112, "Batch File:"}, {105, "Directory Pairs:"}}, {}},
    {"DIALOG_OPTIONS", {}, OptionRadios},
    {"DIALOG_INCLUDE",
     {{147, "Files With The Extensions:"}, {157, "The Following Specific Files:"}},
     IncludeRadios},
};

class ShellScreenReaderTest : public TProgramTest {
 protected:
  static QAccessibleInterface* Accessible(HWND dialog, int id) {
    QWidget* widget = WidgetOf(GetDlgItem(dialog, id));
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
  }

  void Check(const std::string& name, const TReaderRow& row) {
    SCOPED_TRACE(name);
    HWND dialog = CreateDialogByName(name.c_str(), nullptr);
    ASSERT_NE(dialog, nullptr);
    ShowModeless(dialog);
    QApplication::processEvents();
    for (const TNamedControl& control : row.Named) {
      QAccessibleInterface* accessible = Accessible(dialog, control.Id);
      ASSERT_NE(accessible, nullptr) << control.Id;
      EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), control.Name) << control.Id;
    }
    for (int id : row.Radios) {
      QAccessibleInterface* accessible = Accessible(dialog, id);
      ASSERT_NE(accessible, nullptr) << id;
      EXPECT_EQ(accessible->role(), QAccessible::RadioButton) << id;
      EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << id;
      EXPECT_FALSE(accessible->text(QAccessible::Name).contains(QLatin1Char('&'))) << id;
      SendDlgItemMessage(dialog, id, 0x00F1 /* BM_SETCHECK */, 1, 0);
      EXPECT_TRUE(accessible->state().checked) << id;
      EXPECT_TRUE(accessible->state().checkable) << id;
      SendDlgItemMessage(dialog, id, 0x00F1, 0, 0);
      EXPECT_FALSE(accessible->state().checked) << id;
    }
    DestroyWindow(dialog);
  }
};

TEST_F(ShellScreenReaderTest, RolesAndNamesInThePlainLook) {
  for (const TReaderRow& row : Rows) Check(row.Template, row);
}

TEST_F(ShellScreenReaderTest, RolesAndNamesInTheBorlandLook) {
  PlaceBwcc();
  HMODULE bwcc = LoadLibrary("BWCC.DLL");
  ASSERT_GE(bwcc, 32u);
  for (const TReaderRow& row : Rows) Check(std::string(row.Template) + "_BWCC", row);
  FreeLibrary(bwcc);
}

// The icons of the templates are the program's logos: a screen reader walking a dialog's
// children meets its controls, and no unnamed picture among them.
TEST_F(ShellScreenReaderTest, TheLogosAreLeftOutOfEveryDialogInBothLooks) {
  PlaceBwcc();
  HMODULE bwcc = LoadLibrary("BWCC.DLL");
  ASSERT_GE(bwcc, 32u);
  const char* const templates[] = {"DIALOG_KOPLMATSEP", "DIALOG_KOPLMATBAT", "DIALOG_OPTIONS",
                                   "DIALOG_INCLUDE", "DIALOG_DONE", "DIALOG_TRANSFERCONF"};
  for (const char* base : templates) {
    for (const std::string& name : {std::string(base), std::string(base) + "_BWCC"}) {
      SCOPED_TRACE(name);
      HWND dialog = CreateDialogByName(name.c_str(), nullptr);
      ASSERT_NE(dialog, nullptr);
      QAccessibleInterface* window = QAccessible::queryAccessibleInterface(WidgetOf(dialog));
      ASSERT_NE(window, nullptr);
      int buttons = 0;
      for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        ASSERT_NE(child, nullptr) << i;
        EXPECT_NE(child->role(), QAccessible::Graphic) << i;
        EXPECT_EQ(window->indexOfChild(child), i);
        if (child->role() == QAccessible::PushButton) ++buttons;
      }
      EXPECT_GE(buttons, 1) << "the controls are still there";
      DestroyWindow(dialog);
    }
  }
  FreeLibrary(bwcc);
}

// The modes that follow Dir1's structure rename the two list labels; the lists' names
// follow.
TEST_F(ShellScreenReaderTest, AListsNameFollowsItsRenamedLabel) {
  HWND dialog = CreateDialogByName("DIALOG_KOPLMATSEP", nullptr);
  ASSERT_NE(dialog, nullptr);
  SetDlgItemText(dialog, 165, "Directories");
  SetDlgItemText(dialog, 166, "Disk 2");
  EXPECT_EQ(Accessible(dialog, 105)->text(QAccessible::Name).toStdString(), "Directories");
  EXPECT_EQ(Accessible(dialog, 106)->text(QAccessible::Name).toStdString(), "Disk 2");
  DestroyWindow(dialog);
}

// Pressing a radio button through the interface chooses it, as a click does.
TEST_F(ShellScreenReaderTest, PressingARadioButtonThroughTheInterfaceChoosesIt) {
  HWND dialog = CreateDialogByName("DIALOG_OPTIONS", nullptr);
  ASSERT_NE(dialog, nullptr);
  SendDlgItemMessage(dialog, 134, 0x00F1, 1, 0);
  QAccessibleInterface* accessible = Accessible(dialog, 136);
  ASSERT_NE(accessible, nullptr);
  ASSERT_NE(accessible->actionInterface(), nullptr);
  accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(SendDlgItemMessage(dialog, 136, 0x00F0 /* BM_GETCHECK */, 0, 0), 1);
  EXPECT_EQ(SendDlgItemMessage(dialog, 134, 0x00F0, 0, 0), 0);
  DestroyWindow(dialog);
}

}  // namespace
