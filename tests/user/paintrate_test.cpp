// Windows painted at a limited rate: every text change is held by the control at once,
// the picture follows at most at the rate, and the latest text is painted in the end.
#include "platform/user/paintrate.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QTest>
#include <string>

#include "platform/user/dialogs.h"
#include "platform/user/messagebox.h"
#include "platform/user/messagequeue.h"
#include "platform/user/window.h"
#include "tests/support/user/scripteduser.h"
#include "tests/user/recorder.h"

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
  bool TextAlwaysCurrent = true;
};

// Changes the text as fast as a run of small files would for a third of a second, letting
// the window's messages through after each change.
TRunResult ChangeRapidly(HWND dialog, TPaintWatch& watch) {
  TRunResult result;
  const int paintsBefore = watch.Paints;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) {
    const std::string text = "C:\\SMALL\\F" + std::to_string(result.Changes++) + ".DAT";
    SetDlgItemText(dialog, 161, text.c_str());
    result.TextAlwaysCurrent = result.TextAlwaysCurrent && TextOf(dialog) == text;
    PumpWaitingMessages();
  }
  result.Milliseconds = clock.elapsed();
  result.Paints = watch.Paints - paintsBefore;
  return result;
}

HWND OpenPainted(TCommandRecorder& recorder, TPaintWatch*& watch) {
  HWND dialog = CreateDialogByName("DIALOG_PROGRESS", nullptr, &recorder);
  watch = new TPaintWatch(WidgetOf(GetDlgItem(dialog, 161)));
  QTest::qWait(100);  // shown and painted once
  return dialog;
}

TEST(PaintRate, ALimitedWindowPaintsRapidChangesAtItsRateAndKeepsEveryText) {
  TCommandRecorder recorder;
  TPaintWatch* watch = nullptr;
  // Without a limit every change is painted: what the limit holds back shows here.
  HWND plain = OpenPainted(recorder, watch);
  const TRunResult unlimited = ChangeRapidly(plain, *watch);
  EXPECT_GT(unlimited.Paints, unlimited.Changes / 2) << unlimited.Changes << " changes";
  delete watch;
  DestroyAndCollect(plain);

  HWND limited = OpenPainted(recorder, watch);
  LimitPaintRate(limited, 25);
  const TRunResult run = ChangeRapidly(limited, *watch);
  EXPECT_TRUE(run.TextAlwaysCurrent);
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

TEST(PaintRate, HeldChangesArePaintedOnRequestAndWhenAModalBoxComesOver) {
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

// Changes to what the window shows wait for its paint as well: of a rapid run of them
// only as many are made as it is painted, and the latest is made in the end.
TEST(PaintRate, ChangesMadeAtThePaintRateKeepOnlyTheLatestOfARapidRun) {
  TCommandRecorder recorder;
  TPaintWatch* watch = nullptr;
  HWND dialog = OpenPainted(recorder, watch);
  LimitPaintRate(dialog, 25);
  int made = 0;
  int asked = 0;
  std::string last;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < 300) {
    last = "C:\\SMALL\\F" + std::to_string(asked++) + ".DAT";
    ShowAtPaintRate(dialog, [dialog, &made, text = last] {
      ++made;
      SetDlgItemText(dialog, 161, text.c_str());
    });
    PumpWaitingMessages();
  }
  const qint64 took = clock.elapsed();
  ASSERT_GT(asked, 50) << "too few changes to tell a limit";
  EXPECT_LE(made, took / 40 + 2) << asked << " changes asked for";
  EXPECT_GE(made, 3) << "the window goes on showing the run";
  QTest::qWait(60);
  EXPECT_EQ(TextOf(dialog), last);
  EXPECT_EQ(watch->LastPainted, last);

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
