// Dialogs: layout in dialog units, modal runs, keys that end them, nesting, classes.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QTest>

#include "user/cursors.h"
#include "user/customclasses.h"
#include "platform/user/dialogunits.h"
#include "user/messagequeue.h"
#include "user/resourcetypes.h"
#include "user/sysmenu.h"
#include "tests/support/user/scripteduser.h"
#include "tests/platform/user/recorder.h"

namespace {

// Follows dialogs from creation to destruction: placement, modal runs, nesting, hiding, custom
// classes, the system menu and dead handles, and it also checks the scripted user itself. In the
// modal tests the order matters: rules go to TScriptedUser first, because RunModalDialog returns
// only when the dialog has ended. The dialog is then created, if need be with a message target
// that watches its commands, then run, and finally destroyed by the code that created it. Cursor
// and registered classes are shared by the whole program, so tests that change them put them back.
TEST(UserDialogLayout, ControlsArePlacedFromDialogUnitsOfTheSystemFont) {
  TBaseUnits base = BaseUnitsOf(SystemFont());
  // Ranges and not exact values, since the system font may differ between machines.
  EXPECT_GE(base.X, 5);
  EXPECT_LE(base.X, 9);
  EXPECT_GE(base.Y, 12);
  EXPECT_LE(base.Y, 18);
  const TDialogTemplate* dialog = FindDialogTemplate("DIALOG_ALLKINDS");
  ASSERT_NE(dialog, nullptr);
  HWND window = CreateDialogFromTemplate(*dialog, nullptr);
  QWidget* widget = WidgetOf(window);
  // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height.
  // With a base of 6 by 16, 220 by 170 units make 330 by 340 pixels.
  EXPECT_EQ(widget->size(), QSize(DialogUnitsToPixelsX(220, base), DialogUnitsToPixelsY(170, base)));
  for (int i = 0; i < dialog->ControlCount; ++i) {
    const TControlTemplate& control = dialog->Controls[i];
    // Controls with a negative number cannot be looked up by it. A combo box's height in a
    // template includes its dropped list, so it does not match the widget's.
    if (control.Id < 0 || std::string(control.ClassName) == "COMBOBOX") continue;
    QRect expected = DialogRectToPixels(control.X, control.Y, control.Cx, control.Cy, base);
    EXPECT_EQ(WidgetOf(GetDlgItem(window, control.Id))->geometry(), expected) << "control " << control.Id;
  }
  DestroyAndCollect(window);
}

TEST(UserDialogLayout, OwnedDialogIsPlacedRelativeToItsOwner) {
  HWND owner = CreateDialogByName("DIALOG_MAIN", nullptr);
  // The owner is moved and shown before the second dialog is created, because that dialog's place
  // is worked out from where the owner stands.
  WidgetOf(owner)->move(200, 150);
  ShowModeless(owner);
  HWND dialog = CreateDialogByName("DIALOG_SMALL", owner);
  TBaseUnits base = BaseUnitsOf(SystemFont());
  QPoint expected = WidgetOf(owner)->mapToGlobal(QPoint(0, 0)) +
                    QPoint(DialogUnitsToPixelsX(20, base), DialogUnitsToPixelsY(20, base));
  EXPECT_EQ(WidgetOf(dialog)->pos(), expected);
  EXPECT_EQ(GetParent(dialog), owner);
  // The owned dialog goes first, while its owner still exists.
  DestroyAndCollect(dialog);
  DestroyAndCollect(owner);
}

// FocusId 0 leaves the focus where the dialog put it.
struct TEndingRow {
  const char* Name;
  int Key;
  int FocusId;
  int Expected;
};

class UserModalEnding : public ::testing::TestWithParam<TEndingRow> {};

TEST_P(UserModalEnding, KeyEndsTheRunWithItsCommand) {
  TScriptedUser user;
  user.OnDialog("DIALOG_ALLKINDS").PressKey(GetParam().Key);
  TCommandRecorder recorder;
  HWND dialog = CreateDialogByName("DIALOG_ALLKINDS", nullptr, &recorder);
  // Enter depends on the focus: in edit 101 it presses the default button and gives IDOK, while on
  // button 2 it presses that button and gives IDCANCEL.
  if (GetParam().FocusId) SetFocus(GetDlgItem(dialog, GetParam().FocusId));
  EXPECT_EQ(RunModalDialog(dialog), GetParam().Expected);
  DestroyAndCollect(dialog);
}

INSTANTIATE_TEST_SUITE_P(Keys, UserModalEnding,
                         ::testing::Values(TEndingRow{"EscapeCancels", Qt::Key_Escape, 0, IDCANCEL},
                                           TEndingRow{"EnterPressesDefault", Qt::Key_Return, 101, IDOK},
                                           TEndingRow{"EnterPressesFocusedButton", Qt::Key_Return, 2, IDCANCEL}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(UserModalDialogs, ModalInsideModalEndsInnerFirst) {
  TScriptedUser user;
  struct TOpener : TMessageTarget {
    // Starts at 0, which is neither IDOK nor IDCANCEL, so a run that never happened would show.
    int Inner = 0;
    bool HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM, LRESULT&) override {
      // Commands other than 120 return false and get the default handling, which is how IDOK still
      // ends the outer dialog.
      if (message != WM_COMMAND || LowWord(wParam) != 120) return false;
      HWND inner = CreateDialogByName("DIALOG_SMALL", window);
      // The inner run blocks inside the outer dialog's command handler, so the outer script's IDOK
      // can follow only after the inner dialog has ended.
      Inner = RunModalDialog(inner);
      DestroyWindow(inner);
      return true;
    }
  } opener;
  user.OnDialog("DIALOG_ALLKINDS").Press(120).Press(IDOK);
  user.OnDialog("Small").Type(101, "inner").Press(IDCANCEL);
  HWND outer = CreateDialogByName("DIALOG_ALLKINDS", nullptr, &opener);
  EXPECT_EQ(RunModalDialog(outer), IDOK);
  EXPECT_EQ(opener.Inner, IDCANCEL);
  auto dialogs = user.Shown("ModalDialog");
  ASSERT_EQ(dialogs.size(), 2u);
  // Entries stand in the order shown, so the second is the inner dialog, owned by the outer one.
  EXPECT_EQ(dialogs[1].Shown.TemplateName, "DIALOG_SMALL");
  EXPECT_EQ(dialogs[1].Shown.Owner, outer);
  DestroyAndCollect(outer);
}

TEST(UserModalDialogs, OwnedRunIsModalToOwnerUnownedToProgram) {
  TScriptedUser user;
  Qt::WindowModality seen[2] = {};
  int index = 0;
  // Always lets the one rule serve both runs.
  user.OnDialog("DIALOG_SMALL").Press(IDOK).Always();
  HWND owner = CreateDialogByName("DIALOG_MAIN", nullptr);
  ShowModeless(owner);
  struct TWatch : TMessageTarget {
    // A local struct cannot use the function's local variables, so it gets pointers to them.
    Qt::WindowModality* Seen;
    int* Index;
    bool HandleMessage(HWND window, unsigned message, WPARAM, LPARAM, LRESULT&) override {
      // The modality is read during the command, while the run is still going on. The script sends
      // one command per run, which fills the two places of the array in turn.
      if (message == WM_COMMAND) Seen[(*Index)++] = WidgetOf(window)->windowModality();
      return false;
    }
  } watch;
  watch.Seen = seen;
  watch.Index = &index;
  // The cast gives both list entries the type HWND; a bare nullptr would leave the loop's type
  // undeduced.
  for (HWND parent : {owner, static_cast<HWND>(nullptr)}) {
    HWND dialog = CreateDialogByName("DIALOG_SMALL", parent, &watch);
    EXPECT_EQ(RunModalDialog(dialog), IDOK);
    DestroyAndCollect(dialog);
  }
  EXPECT_EQ(seen[0], Qt::WindowModal);
  EXPECT_EQ(seen[1], Qt::ApplicationModal);
  DestroyAndCollect(owner);
}

int UnscriptedResult = 0;

TEST(UserModalDialogs, UnscriptedDialogFailsAndIsCancelled) {
  // The macro catches the reported failure and passes only if its text contains the message given.
  // The dialog is also cancelled, so a forgotten rule cannot leave a test waiting for ever.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedUser user;
        HWND dialog = CreateDialogByName("DIALOG_SMALL", nullptr);
        UnscriptedResult = RunModalDialog(dialog);
        DestroyAndCollect(dialog);
      },
      "Unexpected ModalDialog \"Small\"");
  EXPECT_EQ(UnscriptedResult, IDCANCEL);
}

QWidget* MakeMarkedButton(const TControlTemplate&, QWidget* parent, const QRect& pixels) {
  auto* button = new QPushButton(parent);
  button->setObjectName("library button");
  button->setGeometry(pixels);
  return button;
}

void MarkDialog(QWidget* dialog) { dialog->setObjectName("dressed"); }

// What the display is told of a window: the shows and hides it went through, in order.
class TDisplayLog : public QObject {
 public:
  std::vector<std::string> Seen;
  void Watch(HWND window, const std::string& name) {
    Names[WidgetOf(window)] = name;
    // Qt drops the filter by itself when the log is destroyed, so nothing has to remove it.
    WidgetOf(window)->installEventFilter(this);
  }

 protected:
  // Spontaneous events come from the window system and are left out, so the log holds just what
  // the program caused. Returning false lets each event travel on to its window.
  bool eventFilter(QObject* object, QEvent* event) override {
    auto named = Names.find(object);
    if (named != Names.end() && !event->spontaneous() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
      Seen.push_back((event->type() == QEvent::Show ? "show " : "hide ") + named->second);
    }
    return false;
  }

 private:
  std::map<QObject*, std::string> Names;
};

// A modeless dialog hidden while the program goes on is gone for the program at once, but
// leaves the display only when the program next lets messages through, or before another
// window comes up; shown again before either, it never left it.
TEST(UserModelessDialogs, AHiddenDialogLeavesTheDisplayAtTheNextPumpOrBeforeAnotherWindow) {
  HWND status = CreateDialogByName("DIALOG_SMALL", nullptr);
  HWND other = CreateDialogByName("DIALOG_SMALL", nullptr);
  TDisplayLog log;
  log.Watch(status, "status");
  log.Watch(other, "other");
  ShowModeless(status);
  // From here the two views differ: IsWindowVisible gives the program's and the widget's isVisible
  // the display's.
  HideModeless(status);
  EXPECT_FALSE(IsWindowVisible(status));
  EXPECT_TRUE(WidgetOf(status)->isVisible()) << "still on the display";
  ShowModeless(status);
  EXPECT_TRUE(IsWindowVisible(status));
  PumpWaitingMessages();
  // The second show cancelled the waiting hide, so one show is all the display was told.
  EXPECT_EQ(log.Seen, (std::vector<std::string>{"show status"}));

  HideModeless(status);
  PumpWaitingMessages();
  EXPECT_FALSE(WidgetOf(status)->isVisible()) << "a pump lets it leave";
  ShowModeless(status);
  HideModeless(status);
  // No pump comes between the hide and this show, so bringing up the other window must itself
  // carry out the waiting hide, and do so first.
  ShowModeless(other);
  EXPECT_FALSE(WidgetOf(status)->isVisible());
  EXPECT_EQ(log.Seen, (std::vector<std::string>{"show status", "hide status", "show status",
                                                "hide status", "show other"}));
  EXPECT_FALSE(IsWindowVisible(status));
  EXPECT_TRUE(IsWindowVisible(other));
  DestroyAndCollect(other);
  HideModeless(status);
  DestroyAndCollect(status);
  PumpWaitingMessages();  // nothing left to hide of a destroyed window
}

TEST(UserCustomClasses, LibraryClassesBuildTheirControlsPlainOnesStandIn) {
  // No library class is registered yet, so the template's class names fall back to ordinary Qt
  // buttons.
  HWND plain = CreateDialogByName("DIALOG_BORLAND", nullptr);
  EXPECT_TRUE(qobject_cast<QPushButton*>(WidgetOf(GetDlgItem(plain, IDOK))));
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(WidgetOf(GetDlgItem(plain, 140)))->isCheckable());
  EXPECT_EQ(GetDialogLook(plain), TLook::Plain);
  DestroyAndCollect(plain);

  // Registered classes apply to dialogs created afterwards, so a second dialog is built to see
  // them.
  RegisterControlClass("BorBtn", MakeMarkedButton);
  RegisterDialogClass("BorDlg", MarkDialog);
  HWND dressed = CreateDialogByName("DIALOG_BORLAND", nullptr);
  EXPECT_EQ(WidgetOf(GetDlgItem(dressed, IDOK))->objectName(), "library button");
  EXPECT_EQ(WidgetOf(dressed)->objectName(), "dressed");
  EXPECT_EQ(GetDialogLook(dressed), TLook::Borland);
  DestroyAndCollect(dressed);

  // The prefix covers both the control class and the dialog class. Left registered, they would
  // dress the dialogs of later tests.
  UnregisterWindowClasses("Bor");
  EXPECT_FALSE(ControlClassRegistered("BorBtn"));
  EXPECT_FALSE(DialogClassRegistered("bordlg"));
}

TEST(UserSystemMenu, RemovingSizeAndMaximizeLeavesAFixedWindowWithMinimiseBox) {
  HWND window = CreateDialogByName("DIALOG_MAIN", nullptr);
  ShowModeless(window);
  HMENU menu = GetSystemMenu(window, false);
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND));
  EXPECT_TRUE(RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND));
  EXPECT_FALSE(RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND)) << "an entry goes once";
  std::vector<unsigned> commands;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) commands.push_back(GetMenuItemID(menu, i));
  EXPECT_EQ(commands, (std::vector<unsigned>{SC_RESTORE, SC_MOVE, SC_MINIMIZE, SC_CLOSE}));
  EXPECT_TRUE(WidgetOf(window)->windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(WidgetOf(window)->windowFlags() & Qt::WindowMaximizeButtonHint);
  // With the size entry gone the window cannot be resized, so its smallest and largest size are
  // equal.
  EXPECT_EQ(WidgetOf(window)->minimumSize(), WidgetOf(window)->maximumSize());
  EXPECT_TRUE(RemoveMenu(menu, SC_MINIMIZE, MF_BYCOMMAND));
  EXPECT_FALSE(WidgetOf(window)->windowFlags() & Qt::WindowMinimizeButtonHint);
  DestroyAndCollect(window);
}

TEST(UserWindows, DestroyedHandleIsNoWindowAndMessagesToItDoNothing) {
  HWND window = CreateDialogByName("DIALOG_SMALL", nullptr);
  // The child's handle is taken while the dialog lives, to show that it dies with its parent.
  HWND edit = GetDlgItem(window, 101);
  ASSERT_TRUE(IsWindow(edit));
  DestroyAndCollect(window);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(SendMessage(edit, WM_GETTEXTLENGTH, 0, 0), 0);
  EXPECT_FALSE(SetWindowText(window, "x"));
  EXPECT_EQ(WidgetOf(reinterpret_cast<HWND>(uintptr_t{0x1235})), nullptr) << "odd handles are remote";
}

TEST(SupportScriptedUser, TranscriptKeepsTheCursorAndTheTextsOfNumberedControls) {
  TScriptedUser user;
  user.OnDialog("DIALOG_ALLKINDS").Press(IDOK);
  user.OnMessageBox("Busy").Press(IDOK);
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  const HCURSOR before = SetCursor(wait);
  HWND dialog = CreateDialogByName("DIALOG_ALLKINDS", nullptr);
  // Changed after creation but before the run: the transcript must hold the text as shown, not the
  // one in the template.
  SetDlgItemText(dialog, 102, "Changed Before The Run");
  EXPECT_EQ(RunModalDialog(dialog), IDOK);
  DestroyAndCollect(dialog);
  // Put back before the message box, so the second entry must record a different cursor from the
  // first.
  SetCursor(before);
  MessageBox(nullptr, "Still working", "Busy", MB_OK);
  ASSERT_EQ(user.Transcript().size(), 2u);
  const TTranscriptEntry& shown = user.Transcript()[0];
  EXPECT_EQ(shown.Cursor, wait);
  EXPECT_EQ(shown.Texts.at(102), "Changed Before The Run");
  EXPECT_EQ(shown.Texts.at(103), "Right Text");
  EXPECT_EQ(shown.Texts.at(120), "&Apply");
  EXPECT_EQ(shown.Texts.at(IDOK), "OK");
  // Controls without a number, such as the "&Name:" label, have no entry.
  for (const auto& [id, text] : shown.Texts) {
    EXPECT_GT(id, 0);
    EXPECT_NE(text, "&Name:");
  }
  EXPECT_NE(user.TranscriptText().find("102=\"Changed Before The Run\""), std::string::npos);
  EXPECT_EQ(user.Transcript()[1].Cursor, before);
  // A message box has no numbered controls to list.
  EXPECT_TRUE(user.Transcript()[1].Texts.empty());
}

TEST(SupportScriptedUser, ExpectTextReadsAControlAndFailsOnAnotherText) {
  {
    TScriptedUser user;
    user.OnDialog("DIALOG_ALLKINDS").ExpectText(102, "Centred Text").Press(IDOK);
    HWND dialog = CreateDialogByName("DIALOG_ALLKINDS", nullptr);
    EXPECT_EQ(RunModalDialog(dialog), IDOK);
    DestroyAndCollect(dialog);
  }
  // The template's text differs from the one expected, so the step must fail and name both texts.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedUser user;
        user.OnDialog("DIALOG_ALLKINDS").ExpectText(102, "Other Text").Press(IDOK);
        HWND dialog = CreateDialogByName("DIALOG_ALLKINDS", nullptr);
        RunModalDialog(dialog);
        DestroyAndCollect(dialog);
      },
      "control 102 reads \"Centred Text\", not \"Other Text\"");
}

TEST(SupportScriptedUser, AModelessRuleFailsWhenItsDialogClosesBeforeItsPump) {
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedUser user;
        user.OnDialog("DIALOG_STATUS").AtPump(3).Press(151);
        HWND dialog = CreateDialogByName("DIALOG_STATUS", nullptr);
        PumpWaitingMessages();
        DestroyAndCollect(dialog);
        PumpWaitingMessages();
      },
      "\"DIALOG_STATUS\" closed before pump 3");
  // The claim of the closed dialog is given up, so the rule acts on the next one.
  TScriptedUser user;
  user.OnDialog("DIALOG_STATUS").AtPump(2).Press(151);
  TCommandRecorder firstCommands, secondCommands;
  HWND first = CreateDialogByName("DIALOG_STATUS", nullptr, &firstCommands);
  // Closed before any pump, so the rule has not yet pressed anything and must be free to take the
  // second dialog.
  DestroyAndCollect(first);
  PumpWaitingMessages();
  HWND second = CreateDialogByName("DIALOG_STATUS", nullptr, &secondCommands);
  // First pump of the second dialog; the count starts afresh with it, so the button is pressed at
  // the next one.
  PumpWaitingMessages();
  EXPECT_TRUE(secondCommands.Commands.empty()) << "not before the second pump";
  PumpWaitingMessages();
  DestroyAndCollect(second);
  EXPECT_TRUE(firstCommands.Commands.empty());
  EXPECT_EQ(secondCommands.Commands, (std::vector<TCommand>{{151, BN_CLICKED}}));
  EXPECT_EQ(user.Shown("ModelessDialog").size(), 2u);
}

}  // namespace
