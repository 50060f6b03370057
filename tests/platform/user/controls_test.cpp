// Controls from templates: kinds, messages, notifications, radio groups, limits, keyboard.
#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include "user/dialogs.h"
#include "user/icons.h"
#include "user/resourcetypes.h"
#include "user/windefs.h"
#include "tests/platform/user/recorder.h"

namespace {

// Checks the controls a dialog template creates, from both sides. Each fixture test gets a fresh,
// visible DIALOG_ALLKINDS; the program's side acts through control messages, the user's side
// through Qt events or calls on the widget behind a handle. Recorder is the dialog's message
// target and collects the notifications, which lets a test show that a program's change is silent
// while a user's is reported. Control numbers and tab order come from the template, so a change
// there reaches many expectations here. The icon test uses no dialog and registers a resource
// module of its own.
class UserControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dialog = CreateDialogByName("DIALOG_ALLKINDS", nullptr, &Recorder);
    // A fatal failure here keeps GoogleTest from running the test body with a null dialog.
    ASSERT_NE(Dialog, nullptr);
    // Focus and key events need a window that is shown.
    ShowModeless(Dialog);
  }
  void TearDown() override { DestroyAndCollect(Dialog); }
  LRESULT Send(int id, unsigned message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessage(Dialog, id, message, wParam, lParam);
  }
  LRESULT AddString(int id, unsigned message, const char* text) {
    return Send(id, message, 0, reinterpret_cast<LPARAM>(text));
  }
  // LB_GETTEXT is given no buffer size, so items must stay below 64 characters. The '#' filling
  // makes text that was never copied stand out, and "<err>" separates a failed call from an empty
  // item.
  std::string ItemText(int id, int index) {
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    LRESULT length = Send(id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer));
    return length < 0 ? "<err>" : std::string(buffer);
  }
  QWidget* Widget(int id) { return WidgetOf(GetDlgItem(Dialog, id)); }
  void Key(int id, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(Widget(id), key, modifiers);
  }
  TCommandRecorder Recorder;
  HWND Dialog = nullptr;
};

TEST_F(UserControlsTest, EveryTemplateControlIsBuiltAsItsKind) {
  EXPECT_TRUE(qobject_cast<QLineEdit*>(Widget(101)));
  EXPECT_TRUE(qobject_cast<QLabel*>(Widget(102)));
  EXPECT_TRUE(qobject_cast<QListWidget*>(Widget(104)));
  EXPECT_TRUE(qobject_cast<QComboBox*>(Widget(106)));
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(Widget(110)));
  // alignment() carries vertical flags too, so the mask leaves just the horizontal part to
  // compare.
  EXPECT_EQ(qobject_cast<QLabel*>(Widget(102))->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_EQ(qobject_cast<QLabel*>(Widget(103))->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  char caption[32];
  // The result counts characters without the terminator: "All Kinds" has 9.
  EXPECT_EQ(GetWindowText(Dialog, caption, sizeof caption), 9);
  EXPECT_STREQ(caption, "All Kinds");
}

TEST_F(UserControlsTest, SortedListInsertsInOrderUnsortedAppends) {
  const char* items[] = {"[work]", "[..]", "[-c-]", "[Docs]", "[-a-]"};
  // Both lists get the same items in the same order, so the sort style alone explains the
  // difference. The second character decides here: '-' sorts before '.', and '.' before the
  // letters.
  for (const char* item : items) {
    AddString(104, LB_ADDSTRING, item);
    AddString(105, LB_ADDSTRING, item);
  }
  const char* sorted[] = {"[-a-]", "[-c-]", "[..]", "[Docs]", "[work]"};
  ASSERT_EQ(Send(104, LB_GETCOUNT), 5);
  for (int row = 0; row < 5; ++row) {
    EXPECT_EQ(ItemText(104, row), sorted[row]) << "row " << row;
    EXPECT_EQ(ItemText(105, row), items[row]) << "row " << row;
  }
}

TEST_F(UserControlsTest, ListAndComboMessagesGiveTheirResults) {
  struct TRow {
    int Id;
    unsigned Message;
    WPARAM WParam;
    LRESULT Expected;
  };
  AddString(105, LB_ADDSTRING, "one");
  AddString(105, LB_ADDSTRING, "two");
  AddString(106, CB_ADDSTRING, "red");
  AddString(106, CB_ADDSTRING, "green");
  // The rows run in order, and each one sees the state the earlier ones left. Selecting item 7 of
  // two gives LB_ERR and also clears the selection, so the next row reads LB_ERR where 1 stood
  // before. Control 999 does not exist and answers 0, not LB_ERR. Moving a row changes what those
  // after it must expect.
  const TRow rows[] = {
      {105, LB_GETCURSEL, 0, LB_ERR},  {105, LB_SETCURSEL, 1, 1},     {105, LB_GETCURSEL, 0, 1},
      {105, LB_SETCURSEL, 7, LB_ERR},  {105, LB_GETCURSEL, 0, LB_ERR}, {105, LB_GETTEXTLEN, 1, 3},
      {105, LB_GETTEXTLEN, 2, LB_ERR}, {106, CB_GETCURSEL, 0, CB_ERR}, {106, CB_SETCURSEL, 1, 1},
      {106, CB_GETCURSEL, 0, 1},       {106, CB_GETCOUNT, 0, 2},       {106, CB_SETCURSEL, 5, CB_ERR},
      {106, CB_RESETCONTENT, 0, 0},    {106, CB_GETCOUNT, 0, 0},       {105, LB_RESETCONTENT, 0, 0},
      {105, LB_GETCOUNT, 0, 0},        {999, LB_GETCOUNT, 0, 0},       {999, WM_SETTEXT, 0, 0},
  };
  for (size_t row = 0; row < std::size(rows); ++row) {
    EXPECT_EQ(Send(rows[row].Id, rows[row].Message, rows[row].WParam), rows[row].Expected) << "row " << row;
  }
  EXPECT_TRUE(Recorder.Commands.empty()) << "program changes send no notifications";
}

TEST_F(UserControlsTest, GetTextCopiesAtMostSizeMinusOneAndTerminates) {
  SetDlgItemText(Dialog, 101, "abcdef");
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  // Size 4 leaves room for three characters and the terminator, so buffer[4] must still hold its
  // '#'.
  EXPECT_EQ(GetDlgItemText(Dialog, 101, buffer, 4), 3);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(buffer[4], '#');
  // A missing control gives length 0 and still writes an empty string, so a caller never reads old
  // buffer contents.
  EXPECT_EQ(GetDlgItemText(Dialog, 999, buffer, 4), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(UserControlsTest, TextCrossesAsWindows1252) {
  // In Windows-1252, E9 is é and 80 is the euro sign. Latin-1 has a control character at 80, so
  // the euro shows which table is used. Reading the text back checks the other direction.
  SetDlgItemText(Dialog, 101, "Caf\xE9 \x80");
  EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(101))->text(), QString::fromUtf8("Café €"));
  char buffer[16];
  GetDlgItemText(Dialog, 101, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Caf\xE9 \x80");
}

TEST_F(UserControlsTest, UserSelectionNotifiesProgramSelectionDoesNot) {
  AddString(104, LB_ADDSTRING, "b");
  AddString(104, LB_ADDSTRING, "a");
  AddString(106, CB_ADDSTRING, "x");
  AddString(106, CB_ADDSTRING, "y");
  // Selecting through messages must leave the recorder empty; the later steps start from row 0 in
  // both controls.
  Send(104, LB_SETCURSEL, 0);
  Send(106, CB_SETCURSEL, 0);
  ASSERT_TRUE(Recorder.Commands.empty());
  auto* list = qobject_cast<QListWidget*>(Widget(104));
  list->setFocus();
  Key(104, Qt::Key_Down);
  // Item rectangles are valid only after a layout, and the clicks below aim at them.
  list->doItemsLayout();
  QPoint second = list->visualItemRect(list->item(1)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second);
  // Called on the Qt widget and not through CB_SETCURSEL, so it counts as the user's choice.
  qobject_cast<QComboBox*>(Widget(106))->setCurrentIndex(1);
  // The key moves from row 0 to row 1 and gives the one selection change. The click then lands on
  // the row already selected and adds nothing, and the double click adds its own code.
  std::vector<TCommand> expected = {{104, LBN_SELCHANGE}, {104, LBN_DBLCLK}, {106, CBN_SELCHANGE}};
  EXPECT_EQ(Recorder.Commands, expected);
  EXPECT_EQ(Send(104, LB_GETCURSEL), 1);
}

TEST_F(UserControlsTest, DoubleClickOnAnItemNotifiesWithoutAnEarlierClick) {
  // Qt reports a double click only on the item its last press went to; a double click that
  // arrives without that press (the first press went elsewhere, or onto another item) must
  // still select its item and notify, as the person saw it.
  AddString(104, LB_ADDSTRING, "a");
  AddString(104, LB_ADDSTRING, "b");
  AddString(104, LB_ADDSTRING, "c");
  auto* list = qobject_cast<QListWidget*>(Widget(104));
  list->doItemsLayout();
  struct TRow {
    int PressedItem;  // where the press before the double click went, -1 for none
    int Item;         // where the double click lands
    std::vector<TCommand> Expected;
  };
  // In the second row, the press selects item 0 and the double click then selects item 2, hence
  // two changes before the double click code. In the third, the press has already selected item 2,
  // so the double click brings no further change.
  const TRow rows[] = {
      {-1, 1, {{104, LBN_SELCHANGE}, {104, LBN_DBLCLK}}},
      {0, 2, {{104, LBN_SELCHANGE}, {104, LBN_SELCHANGE}, {104, LBN_DBLCLK}}},
      {2, 2, {{104, LBN_SELCHANGE}, {104, LBN_DBLCLK}}},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    // Index -1 clears the selection, so each row starts with nothing selected and the first
    // selection counts as a change.
    Send(104, LB_SETCURSEL, static_cast<WPARAM>(-1));
    Recorder.Commands.clear();
    if (rows[i].PressedItem >= 0) {
      QPoint pressed = list->visualItemRect(list->item(rows[i].PressedItem)).center();
      QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, pressed);
    }
    QPoint target = list->visualItemRect(list->item(rows[i].Item)).center();
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, target);
    EXPECT_EQ(Recorder.Commands, rows[i].Expected) << "row " << i;
    EXPECT_EQ(Send(104, LB_GETCURSEL), rows[i].Item) << "row " << i;
  }
  // A double click below the last item reaches no item and says nothing.
  Recorder.Commands.clear();
  // Two pixels above the lower edge; this relies on three items not filling the list.
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                     QPoint(4, list->viewport()->height() - 2));
  EXPECT_TRUE(Recorder.Commands.empty());
}

TEST_F(UserControlsTest, ListWithoutNotifyStyleStaysSilent) {
  // The parser gives LISTBOX LBS_NOTIFY; a CONTROL without it must not notify.
  TControlTemplate quiet{"", 300, "LISTBOX", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, 0, 40, 40, 0};
  TDialogTemplate one{"DIALOG_QUIET", WS_POPUP | WS_CAPTION, 0, "", "Quiet", "", 0, 0, 0, 60, 60, &quiet, 1, "", 0};
  // A recorder of its own keeps this dialog's notifications apart from those of the fixture's
  // dialog.
  TCommandRecorder recorder;
  HWND dialog = CreateDialogFromTemplate(one, nullptr, &recorder);
  SendDlgItemMessage(dialog, 300, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
  SendDlgItemMessage(dialog, 300, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
  // The row changes through the Qt widget because LB_SETCURSEL is silent in any case and would
  // prove nothing about the style.
  qobject_cast<QListWidget*>(WidgetOf(GetDlgItem(dialog, 300)))->setCurrentRow(1);
  EXPECT_TRUE(recorder.Commands.empty());
  DestroyAndCollect(dialog);
}

TEST_F(UserControlsTest, RadioGroupsAreKeptApartByWsGroup) {
  // Button 113 is checked first, so the two clicks in the other group would clear it if the groups
  // were joined.
  qobject_cast<QAbstractButton*>(Widget(113))->click();
  qobject_cast<QAbstractButton*>(Widget(110))->click();
  qobject_cast<QAbstractButton*>(Widget(112))->click();
  qobject_cast<QAbstractButton*>(Widget(112))->click();  // a checked radio stays checked
  EXPECT_EQ(Send(110, BM_GETCHECK), 0);
  EXPECT_EQ(Send(112, BM_GETCHECK), 1);
  EXPECT_EQ(Send(113, BM_GETCHECK), 1) << "the other group is untouched";
  // The second click on 112 changes no state but still notifies.
  std::vector<TCommand> expected = {{113, BN_CLICKED}, {110, BN_CLICKED}, {112, BN_CLICKED}, {112, BN_CLICKED}};
  EXPECT_EQ(Recorder.Commands, expected);
}

TEST_F(UserControlsTest, ArrowKeysMoveWithinGroupAndCheckAutoRadios) {
  Widget(110)->setFocus();
  // Checked by message, so the first arrow key has a checked button to move away from.
  Send(110, BM_SETCHECK, 1);
  Key(110, Qt::Key_Down);
  EXPECT_EQ(GetFocus(), GetDlgItem(Dialog, 111));
  EXPECT_EQ(Send(111, BM_GETCHECK), 1);
  EXPECT_EQ(Send(110, BM_GETCHECK), 0);
  Key(111, Qt::Key_Down);
  Key(112, Qt::Key_Down);  // wraps to the group's first, never into the next group
  EXPECT_EQ(GetFocus(), GetDlgItem(Dialog, 110));
  Key(110, Qt::Key_Up);
  EXPECT_EQ(GetFocus(), GetDlgItem(Dialog, 112));
}

TEST_F(UserControlsTest, TabFollowsTemplateOrderOverTabStops) {
  Widget(101)->setFocus();
  // Of the group 110 to 112 only 110 appears, since a radio group is one stop for Tab; arrow keys
  // reach the others. The last entry shows the order wrapping round to the first control.
  const int order[] = {104, 105, 106, 110, 113, 130, 131, 1, 2, 120, 101};
  for (int id : order) {
    // Each key goes to whatever has the focus now, because the step before has moved it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 120);
}

// Tab and Shift+Tab reach a radio group at its checked button; Shift+Tab from there leaves
// the group. Without a checked button the group's tab stop takes the focus.
TEST_F(UserControlsTest, TabReachesARadioGroupAtItsCheckedButton) {
  struct TRow {
    int Checked;  // 0: none
    int From;
    bool Back;
    int Focus;
  };
  // With 112 checked, Tab from 106 skips 110 and 111 and lands on 112, and Shift+Tab from 112 goes
  // back to 106 without stopping at either. Coming from behind, Shift+Tab from 130 lands on 114 if
  // that is the checked one.
  const TRow rows[] = {{112, 106, false, 112}, {112, 112, true, 106}, {112, 112, false, 113},
                       {111, 106, false, 111}, {114, 112, false, 114}, {114, 130, true, 114},
                       {0, 106, false, 110}};
  for (size_t row = 0; row < std::size(rows); ++row) {
    // Every radio button is set or cleared, so no check survives from the row before.
    for (int id : {110, 111, 112, 113, 114}) Send(id, BM_SETCHECK, id == rows[row].Checked ? 1 : 0);
    Widget(rows[row].From)->setFocus();
    Key(rows[row].From, Qt::Key_Tab, rows[row].Back ? Qt::ShiftModifier : Qt::NoModifier);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), rows[row].Focus) << "row " << row;
  }
}

TEST_F(UserControlsTest, EditLimitStopsTyping) {
  Send(101, EM_LIMITTEXT, 5);
  Widget(101)->setFocus();
  QTest::keyClicks(Widget(101), "abcdefgh");
  char buffer[16];
  GetDlgItemText(Dialog, 101, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abcde");
  // The end is exclusive: 1 to 3 selects the characters at 1 and 2, "bc".
  Send(101, EM_SETSEL, 1, 3);
  EXPECT_EQ(qobject_cast<QLineEdit*>(Widget(101))->selectedText(), "bc");
}

TEST_F(UserControlsTest, EditLimitHoldsForTypingNotForTheProgramsText) {
  Send(101, EM_LIMITTEXT, 5);
  // Fourteen characters against a limit of 5: the limit binds the keyboard, not a text the program
  // sets.
  SetDlgItemText(Dialog, 101, "c:\\longer\\path");
  char buffer[32];
  GetDlgItemText(Dialog, 101, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "c:\\longer\\path") << "a text set by the program is never cut";
  Widget(101)->setFocus();
  QTest::keyClick(Widget(101), Qt::Key_End);
  QTest::keyClicks(Widget(101), "x");
  GetDlgItemText(Dialog, 101, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "c:\\longer\\path") << "nor lengthened by typing";
  // With everything selected, the first typed letter replaces the long text, and typing then stops
  // at five characters.
  QTest::keyClick(Widget(101), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Widget(101), "abcdefgh");
  GetDlgItemText(Dialog, 101, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "abcde") << "once replaced, the limit holds again";
}

TEST_F(UserControlsTest, MnemonicsPressButtonsAndFocusAfterLabels) {
  // The focus starts on the list, so its arrival at the edit can only come from the mnemonic.
  Widget(104)->setFocus();
  QTest::keyClick(Widget(104), Qt::Key_N, Qt::AltModifier);
  EXPECT_EQ(GetFocus(), GetDlgItem(Dialog, 101)) << "the label's mnemonic reaches the edit after it";
  QTest::keyClick(Widget(101), Qt::Key_A, Qt::AltModifier);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_C, Qt::AltModifier);
  // The label's mnemonic moves the focus and sends no command, so just the button and the check
  // box appear.
  std::vector<TCommand> expected = {{120, BN_CLICKED}, {130, BN_CLICKED}};
  EXPECT_EQ(Recorder.Commands, expected);
  EXPECT_EQ(Send(130, BM_GETCHECK), 1);
}

TEST_F(UserControlsTest, ManualCheckBoxLeavesTheStateToTheProgram) {
  // The click is reported, but the box stays unchecked until the program sends BM_SETCHECK.
  qobject_cast<QAbstractButton*>(Widget(131))->click();
  EXPECT_EQ(Send(131, BM_GETCHECK), 0);
  ASSERT_EQ(Recorder.Commands.size(), 1u);
  Send(131, BM_SETCHECK, 1);
  EXPECT_EQ(Send(131, BM_GETCHECK), 1);
}

// An icon is decoded once, but what is shown is always the bytes its module holds now.
TEST(UserIconResources, ShownFromTheBytesTheirModuleHoldsNow) {
  // Builds a small PNG of one colour in memory, so the test needs no image file.
  auto pngOf = [](QColor colour) {
    QImage image(4, 4, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  };
  const QByteArray red = pngOf(Qt::red), blue = pngOf(Qt::blue);
  // The blue bytes are written over the red ones in place, so both must have the same length.
  ASSERT_EQ(red.size(), blue.size());
  std::vector<unsigned char> data(red.begin(), red.end());
  // The entry points into the vector's storage; resizing data after this would leave that pointer
  // dangling.
  TIconResource icons[] = {{"CHANGING", data.data(), data.size()}};
  const TResourceModule module = {"icons", nullptr, 0, icons, 1, nullptr, 0};
  RegisterResourceModule(&module);
  const QRgb first = LoadIconPixmap("CHANGING").toImage().pixel(1, 1);
  // Names match without regard to case.
  const QRgb again = LoadIconPixmap("changing").toImage().pixel(1, 1);
  // Address and size stay the same and only the bytes change, so an icon remembered by either
  // alone would still show red.
  std::copy(blue.begin(), blue.end(), data.begin());
  const QRgb after = LoadIconPixmap("CHANGING").toImage().pixel(1, 1);
  // Three bytes are too few for a PNG, so loading must give a null pixmap and not the picture
  // decoded earlier.
  icons[0].Size = 3;
  const bool brokenIsNull = LoadIconPixmap("CHANGING").isNull();
  // The module and its data are locals, so it is unregistered before they go out of scope.
  UnregisterResourceModule(&module);
  EXPECT_EQ(first, QColor(Qt::red).rgb());
  EXPECT_EQ(again, first);
  EXPECT_EQ(after, QColor(Qt::blue).rgb());
  EXPECT_TRUE(brokenIsNull);
  EXPECT_TRUE(LoadIconPixmap("CHANGING").isNull());
}

}  // namespace
