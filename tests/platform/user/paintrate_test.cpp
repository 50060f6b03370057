// Windows painted at a limited rate: every text change is held by the control at once,
// the picture follows at most at the rate, and the latest text is painted in the end.
#include "user/paintrate.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTest>
#include <functional>
#include <string>

#include "user/dialogs.h"
#include "platform/user/messagebox.h"
#include "user/messagequeue.h"
#include "user/window.h"
#include "tests/support/user/scripteduser.h"
#include "tests/platform/user/recorder.h"

namespace {

// Counts the paints of a label and keeps the text each showed.
class TPaintWatch : public QObject {
 public:
  explicit TPaintWatch(QWidget* label) : Label(qobject_cast<QLabel*>(label)) {
    if (Label != nullptr) Label->installEventFilter(this);
  }
  int Paints = 0;
  std::string LastPainted;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++Paints;
      LastPainted = Label->text().toStdString();
    }
    return false;
  }

 private:
  QLabel* Label;
};

std::string TextOf(HWND dialog) {
  char text[64] = {};
  GetDlgItemText(dialog, 161, text, sizeof text);
  return text;
}

struct TRunResult {
  int Changes = 0;
  int Paints = 0;
  qint64 Milliseconds = 0;
  std::string Last;  // the text of the last change
};

// Changes the text as fast as a run of small files would for a third of a second, letting
// the window's messages through after each change; change puts each text to the window.
TRunResult ChangeRapidly(TPaintWatch& watch,
                         const std::function<void(const std::string&)>& change) {
  TRunResult result;
  const int paintsBefore = watch.Paints;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) {
    result.Last = "C:\\SMALL\\F" + std::to_string(result.Changes++) + ".DAT";
    change(result.Last);
    PumpWaitingMessages();
  }
  result.Milliseconds = clock.elapsed();
  result.Paints = watch.Paints - paintsBefore;
  return result;
}

// Puts the text into the control at once, and notes whether the control then holds it.
std::function<void(const std::string&)> SetAtOnce(HWND dialog, bool& alwaysCurrent) {
  return [dialog, &alwaysCurrent](const std::string& text) {
    SetDlgItemText(dialog, 161, text.c_str());
    alwaysCurrent = alwaysCurrent && TextOf(dialog) == text;
  };
}

HWND OpenPainted(TCommandRecorder& recorder, TPaintWatch*& watch) {
  HWND dialog = CreateDialogByName("DIALOG_PROGRESS", nullptr, &recorder);
  watch = new TPaintWatch(WidgetOf(GetDlgItem(dialog, 161)));
  QTest::qWait(100);  // shown and painted once
  return dialog;
}

TEST(UserPaintRate, ALimitedWindowPaintsRapidChangesAtItsRateAndKeepsEveryText) {
  TCommandRecorder recorder;
  TPaintWatch* watch = nullptr;
  // Without a limit every change is painted: what the limit holds back shows here.
  HWND plain = OpenPainted(recorder, watch);
  bool plainCurrent = true;  // only the limited window's texts are in question
  const TRunResult unlimited = ChangeRapidly(*watch, SetAtOnce(plain, plainCurrent));
  EXPECT_GT(unlimited.Paints, unlimited.Changes / 2) << unlimited.Changes << " changes";
  delete watch;
  DestroyAndCollect(plain);

  HWND limited = OpenPainted(recorder, watch);
  LimitPaintRate(limited, 25);
  bool textAlwaysCurrent = true;
  const TRunResult run = ChangeRapidly(*watch, SetAtOnce(limited, textAlwaysCurrent));
  EXPECT_TRUE(textAlwaysCurrent);
  ASSERT_GT(run.Changes, 50) << "too few changes to tell a limit";
  // One paint per 40 ms, and one more for the start of the interval in hand.
  EXPECT_LE(run.Paints, run.Milliseconds / 40 + 2) << run.Changes << " changes";
  EXPECT_GE(run.Paints, 3) << "the window goes on showing the run";
  // The last change is painted once its interval is over, by whatever loop runs then.
  QTest::qWait(60);
  EXPECT_EQ(watch->LastPainted, TextOf(limited));
  delete watch;
  DestroyAndCollect(limited);
}

TEST(UserPaintRate, HeldChangesArePaintedOnRequestAndWhenAModalBoxComesOver) {
  TCommandRecorder recorder;
  TPaintWatch* watch = nullptr;
  HWND dialog = OpenPainted(recorder, watch);
  LimitPaintRate(dialog, 25);
  SetDlgItemText(dialog, 161, "first");
  PumpWaitingMessages();  // painted: the first change after a quiet spell
  ASSERT_EQ(watch->LastPainted, "first");

  SetDlgItemText(dialog, 161, "held");
  PumpWaitingMessages();
  EXPECT_EQ(watch->LastPainted, "first") << "a change right after a paint waits";
  PaintHeldChanges(dialog);
  EXPECT_EQ(watch->LastPainted, "held");

  SetDlgItemText(dialog, 161, "under the box");
  PumpWaitingMessages();
  ASSERT_EQ(watch->LastPainted, "held");
  TScriptedUser user;
  user.OnMessageBox("Error").Press(IDOK);
  MessageBox(dialog, "Cannot Open", "Error", MB_OK);
  EXPECT_EQ(watch->LastPainted, "under the box");
  delete watch;
  DestroyAndCollect(dialog);
}

// A status window hidden between pairs and shown again: what it held back is in its
// controls when it goes, and its first change afterwards is made at once, as in a new one.
TEST(UserPaintRate, AWindowShownAgainAfterItWasHiddenMakesItsFirstChangeAtOnce) {
  TCommandRecorder recorder;
  TPaintWatch* watch = nullptr;
  HWND dialog = OpenPainted(recorder, watch);
  LimitPaintRate(dialog, 25);
  ShowAtPaintRate(dialog, [dialog] { SetDlgItemText(dialog, 161, "first"); });
  PumpWaitingMessages();
  ShowAtPaintRate(dialog, [dialog] { SetDlgItemText(dialog, 161, "held"); });
  ASSERT_EQ(TextOf(dialog), "first") << "a change right after a paint waits";
  HideModeless(dialog);
  EXPECT_EQ(TextOf(dialog), "held");
  ShowModeless(dialog);
  ShowAtPaintRate(dialog, [dialog] { SetDlgItemText(dialog, 161, "next pair"); });
  EXPECT_EQ(TextOf(dialog), "next pair");
  // From its paint on the rate holds again.
  PumpWaitingMessages();
  ShowAtPaintRate(dialog, [dialog] { SetDlgItemText(dialog, 161, "second file"); });
  EXPECT_EQ(TextOf(dialog), "next pair");
  PaintHeldChanges(dialog);
  EXPECT_EQ(TextOf(dialog), "second file");
  delete watch;
  DestroyAndCollect(dialog);
}

// Changes to what the window shows wait for its paint as well: of a rapid run of them
// only as many are made as it is painted, and the latest is made in the end.
TEST(UserPaintRate, ChangesMadeAtThePaintRateKeepOnlyTheLatestOfARapidRun) {
  TCommandRecorder recorder;
  TPaintWatch* watch = nullptr;
  HWND dialog = OpenPainted(recorder, watch);
  LimitPaintRate(dialog, 25);
  int made = 0;
  const TRunResult run = ChangeRapidly(*watch, [dialog, &made](const std::string& text) {
    ShowAtPaintRate(dialog, [dialog, &made, text] {
      ++made;
      SetDlgItemText(dialog, 161, text.c_str());
    });
  });
  ASSERT_GT(run.Changes, 50) << "too few changes to tell a limit";
  EXPECT_LE(made, run.Milliseconds / 40 + 2) << run.Changes << " changes asked for";
  EXPECT_GE(made, 3) << "the window goes on showing the run";
  QTest::qWait(60);
  EXPECT_EQ(TextOf(dialog), run.Last);
  EXPECT_EQ(watch->LastPainted, run.Last);

  // Held back, then made on request, or when a modal box comes over the window.
  QTest::qWait(100);  // a quiet spell: the next change is made at once
  ShowAtPaintRate(dialog, [dialog] { SetDlgItemText(dialog, 161, "first"); });
  PumpWaitingMessages();
  ShowAtPaintRate(dialog, [dialog] { SetDlgItemText(dialog, 161, "held"); });
  EXPECT_EQ(TextOf(dialog), "first");
  PaintHeldChanges(dialog);
  EXPECT_EQ(TextOf(dialog), "held");
  EXPECT_EQ(watch->LastPainted, "held");
  ShowAtPaintRate(dialog, [dialog] { SetDlgItemText(dialog, 161, "under the box"); });
  EXPECT_EQ(TextOf(dialog), "held");
  TScriptedUser user;
  user.OnMessageBox("Error").Press(IDOK);
  MessageBox(dialog, "Cannot Open", "Error", MB_OK);
  EXPECT_EQ(TextOf(dialog), "under the box");
  EXPECT_EQ(watch->LastPainted, "under the box");
  delete watch;
  DestroyAndCollect(dialog);
}

}  // namespace
