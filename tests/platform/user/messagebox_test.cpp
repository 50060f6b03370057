// Message boxes: every button set and its answers, Escape, owners, wrapping, looks.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QScreen>

#include "user/customclasses.h"
#include "user/dialogs.h"
#include "platform/user/messagebox.h"
#include "tests/support/user/scripteduser.h"
#include "tests/platform/user/recorder.h"

namespace {

struct TAnswerRow {
  unsigned Flags;
  int Press;     // 0: Escape
  int Expected;  // 0: Escape does nothing, the box stays
};

const TAnswerRow AnswerRows[] = {
    {MB_OK | MB_ICONINFORMATION, IDOK, IDOK},
    {MB_OK | MB_ICONSTOP, 0, IDOK},
    {MB_OKCANCEL | MB_ICONEXCLAMATION, IDOK, IDOK},
    {MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL, IDCANCEL},
    {MB_OKCANCEL | MB_ICONEXCLAMATION, 0, IDCANCEL},
    {MB_YESNO | MB_ICONQUESTION, IDYES, IDYES},
    {MB_YESNO | MB_ICONINFORMATION, IDNO, IDNO},
    {MB_YESNO | MB_ICONQUESTION, 0, 0},
    {MB_YESNOCANCEL | MB_ICONQUESTION, IDYES, IDYES},
    {MB_YESNOCANCEL | MB_ICONQUESTION, IDNO, IDNO},
    {MB_YESNOCANCEL | MB_ICONQUESTION, IDCANCEL, IDCANCEL},
    {MB_YESNOCANCEL | MB_ICONQUESTION, 0, IDCANCEL},
};

TEST(UserMessageBox, EveryButtonSetGivesItsAnswers) {
  for (size_t row = 0; row < std::size(AnswerRows); ++row) {
    const TAnswerRow& r = AnswerRows[row];
    TScriptedUser user;
    auto script = user.OnMessageBox("Question", "Go on?");
    if (r.Press) script.Press(r.Press);
    else script.PressEscape();
    if (r.Expected == 0) script.Press(IDNO);  // Escape left it open; No answers it
    int answer = MessageBox(nullptr, "Go on?", "Question", r.Flags);
    // For the MB_YESNO row with Press 0 and Expected 0 the box must return IDNO, from the second
    // step of the script; 0 in the table is a mark, not an answer that MessageBox gives.
    EXPECT_EQ(answer, r.Expected ? r.Expected : IDNO) << "row " << row;
    // Stops the test here if nothing was recorded, since the next line indexes entry 0. The user
    // is new for each row, so one box means one entry.
    ASSERT_EQ(user.Transcript().size(), 1u) << "row " << row;
    EXPECT_EQ(user.Transcript()[0].Shown.Flags, r.Flags) << "row " << row;
  }
}

TEST(UserMessageBox, ButtonsAndTextAreThoseOfTheFlags) {
  struct TRow {
    unsigned Flags;
    std::vector<int> Ids;
  };
  const TRow rows[] = {{MB_OK, {IDOK}},
                       {MB_OKCANCEL, {IDOK, IDCANCEL}},
                       {MB_YESNO, {IDYES, IDNO}},
                       {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}}};
  for (size_t row = 0; row < std::size(rows); ++row) {
    TScriptedUser user;
    std::vector<int> seen;
    QString text;
    // Probes the open box for the four possible buttons by id, where a null from GetDlgItem means
    // that the box lacks that button. The findings go out through pointers because the box is gone
    // once MessageBox returns.
    struct TLook : TUserAgent {
      std::vector<int>* Seen;
      QString* Text;
      void OnModal(const TShownWindow& shown) override {
        for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
          if (GetDlgItem(shown.Window, id)) Seen->push_back(id);
        }
        // Labels without text are passed over, so one that shows no words cannot overwrite the
        // message.
        for (QLabel* label : WidgetOf(shown.Window)->findChildren<QLabel*>()) {
          if (!label->text().isEmpty()) *Text = label->text();
        }
        // Ends the box by code, not by a button, so IDOK also works for MB_YESNO, which has no OK
        // button.
        EndDialog(shown.Window, IDOK);
      }
      void OnModeless(const TShownWindow&) override {}
      void OnPump() override {}
      bool OnIdle() override { return false; }
      void OnHelp(HWND, const char*, unsigned, unsigned long) override {}
    } look;
    look.Seen = &seen;
    look.Text = &text;
    TUserAgent* previous = SetUserAgent(&look);
    MessageBox(nullptr, "Directory Path 1 is invalid & will not be saved", "Error", rows[row].Flags);
    SetUserAgent(previous);
    // Ids are gathered in the probing order OK, Cancel, Yes, No, while a row may list Yes, No,
    // Cancel. Sorting both sides compares the sets and leaves order out of it.
    std::sort(seen.begin(), seen.end());
    std::vector<int> expected = rows[row].Ids;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected) << "row " << row;
    EXPECT_EQ(text, "Directory Path 1 is invalid & will not be saved") << "no mnemonic in the text";
  }
}

// Copies the box's place and modality while it is open, since the widget cannot be asked after
// EndDialog. Box and Modality are overwritten by each box; Owner keeps its last value when a box
// has no owner.
class BoxGeometry : public TUserAgent {
 public:
  QRect Box, Owner;
  Qt::WindowModality Modality = Qt::NonModal;
  void OnModal(const TShownWindow& shown) override {
    QWidget* box = WidgetOf(shown.Window);
    Box = box->frameGeometry();
    Modality = box->windowModality();
    if (shown.Owner) Owner = WidgetOf(shown.Owner)->frameGeometry();
    EndDialog(shown.Window, IDOK);
  }
  void OnModeless(const TShownWindow&) override {}
  void OnPump() override {}
  bool OnIdle() override { return false; }
  void OnHelp(HWND, const char*, unsigned, unsigned long) override {}
};

TEST(UserMessageBox, OwnedBoxIsCentredOverAndModalToItsOwner) {
  HWND owner = CreateDialogByName("DIALOG_MAIN", nullptr);
  WidgetOf(owner)->move(300, 200);
  ShowModeless(owner);
  BoxGeometry geometry;
  TUserAgent* previous = SetUserAgent(&geometry);
  MessageBox(owner, "Saved", "Options", MB_OK | MB_ICONINFORMATION);
  // Within the frame's margins, which are not known before the box is shown.
  EXPECT_LE((geometry.Box.center() - geometry.Owner.center()).manhattanLength(), 8);
  EXPECT_EQ(geometry.Modality, Qt::WindowModal);
  // The same agent measures this second box, so Box and Modality now describe the unowned one,
  // which is held against the screen instead of the owner.
  MessageBox(nullptr, "Saved", "Options", MB_OK | MB_ICONINFORMATION);
  QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_LE((geometry.Box.center() - screen.center()).manhattanLength(), 8);
  EXPECT_EQ(geometry.Modality, Qt::ApplicationModal);
  SetUserAgent(previous);
  DestroyAndCollect(owner);
}

TEST(UserMessageBox, LongTextWrapsAndTheBoxGrowsDownwards) {
  BoxGeometry geometry;
  TUserAgent* previous = SetUserAgent(&geometry);
  MessageBox(nullptr, "Short", "Error", MB_OK | MB_ICONSTOP);
  // Copied now, because the next MessageBox overwrites geometry.Box.
  QRect small = geometry.Box;
  std::string text;
  // Twelve times 52 characters makes 624. On a single line within the 700 pixels allowed below,
  // that would leave little more than one pixel a character, so the text has to wrap.
  for (int i = 0; i < 12; ++i) text += "The File BWCC.DLL Is Not Present In Your Directory. ";
  MessageBox(nullptr, text.c_str(), "Error", MB_OK | MB_ICONSTOP);
  SetUserAgent(previous);
  EXPECT_GT(geometry.Box.height(), small.height() + 40);
  EXPECT_LT(geometry.Box.width(), 700);
}

// Set by RememberDressing and cleared before the boxes whose dressing is checked, so non-null
// means the registered class dressed that box. It is compared with null and not dereferenced, as
// the box is gone by then.
QWidget* DressedBox = nullptr;
void RememberDressing(QWidget* dialog) { DressedBox = dialog; }

TEST(UserMessageBox, BorlandLookNeedsTheRegisteredClassesElsePlain) {
  TScriptedUser user;
  user.OnMessageBox("Options").Press(IDOK).Always();
  // Asked for before "BorDlg" is registered, so this first box must fall back to the plain look.
  MessageBoxInLook(nullptr, "Saved", "Options", MB_OK, TLook::Borland);
  RegisterDialogClass("BorDlg", RememberDressing);
  DressedBox = nullptr;
  MessageBoxInLook(nullptr, "Saved", "Options", MB_OK, TLook::Borland);
  EXPECT_NE(DressedBox, nullptr);
  DressedBox = nullptr;
  MessageBoxInLook(nullptr, "Saved", "Options", MB_OK, TLook::Plain);
  EXPECT_EQ(DressedBox, nullptr);
  // The registration outlives the box calls, so it is taken back here to keep later tests from
  // meeting it.
  UnregisterWindowClasses("Bor");
  auto boxes = user.Shown("MessageBox");
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].Shown.Look, TLook::Plain);
  EXPECT_EQ(boxes[1].Shown.Look, TLook::Borland);
  EXPECT_EQ(boxes[2].Shown.Look, TLook::Plain);
}

// Carries the answer from the block inside EXPECT_NONFATAL_FAILURE to the check after it.
int UnexpectedAnswer = 0;

TEST(UserMessageBox, UnexpectedBoxFailsLoudlyAndGetsTheSafeAnswer) {
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedUser user;
        UnexpectedAnswer = MessageBox(nullptr, "Replace?", "Update", MB_YESNO | MB_ICONQUESTION);
      },
      "Unexpected MessageBox \"Update\": Replace?");
  EXPECT_EQ(UnexpectedAnswer, IDNO);
}

TEST(UserMessageBox, ScriptMatchesBySubstringAndReportsUnusedRules) {
  // The macro wants exactly one failure from the block. The first rule must therefore match, by a
  // part of the text and with null leaving the title open; otherwise the box would add a failure
  // of its own. The user is declared inside the block so that its end, when the unused rule is
  // reported, falls within it.
  EXPECT_NONFATAL_FAILURE(
      {
        TScriptedUser user;
        user.OnMessageBox(nullptr, "Insufficient Space", TMatch::Substring).Press(IDOK);
        user.OnMessageBox("Never Shown").Press(IDOK);
        MessageBox(nullptr, "The A Drive Has Insufficient Space For ...", "Insufficient Disk Space", MB_OK);
      },
      "\"Never Shown\" that never came");
}

}  // namespace
