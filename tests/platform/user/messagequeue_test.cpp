// The message queue: pumping, the quit message and signals, accelerators, modeless input.
#include <gtest/gtest.h>

#include <csignal>

#include <QAbstractButton>
#include <QTest>
#include <QTimer>

#include "user/accelerators.h"
#include "user/cursors.h"
#include "user/dialogs.h"
#include "user/messagequeue.h"
#include "kernel/fileservices.h"
#include "tests/support/files/testprefix.h"
#include "tests/support/user/scripteduser.h"
#include "tests/platform/user/recorder.h"

namespace {

// Exercises the calls by which a program waits for its user or lets input through in the middle of
// work, for the most part with real dialogs made from named resources. Messages are posted, or key
// events sent to a control's widget, and the effect is read from a recorder of WM_COMMAND, a
// scripted user's transcript or the result of the pump. The queue, message filter, cursor and user
// agent are shared by the whole process. A test that posts a quit therefore takes it out again,
// and one that sets a filter puts the previous one back before its window is destroyed.
TEST(UserMessageQueue, PumpEndsWhenTheQueueIsEmpty) {
  // Takes out whatever is still waiting from before, so that the peek has to find nothing.
  PumpWaitingMessages();
  MSG msg;
  EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(UserMessageQueue, PostedQuitIsReportedWithItsCodeOnce) {
  PostQuitMessage(7);
  MSG msg;
  // PM_NOREMOVE looks without taking, which leaves the quit for the pump that follows.
  EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
  TPumpResult result = PumpWaitingMessages();
  EXPECT_TRUE(result.QuitReceived);
  EXPECT_EQ(result.ExitCode, 7);
  // The first pump took the quit out, so a second one must not report it again.
  EXPECT_FALSE(PumpWaitingMessages().QuitReceived);
}

TEST(UserMessageQueue, PumpDeliversPostedMessages) {
  TCommandRecorder recorder;
  HWND dialog = CreateDialogByName("DIALOG_SMALL", nullptr, &recorder);
  PostMessage(dialog, WM_COMMAND, MakeWParam(42, 0), 0);
  // Posting merely queues the message; the recorder stays empty until the pump delivers it.
  EXPECT_TRUE(recorder.Commands.empty());
  PumpWaitingMessages();
  // MakeWParam(42, 0) puts the command 42 in the low word and the notification code 0 in the high
  // word, which the recorder gives back as {42, 0}.
  EXPECT_EQ(recorder.Commands, (std::vector<TCommand>{{42, 0}}));
  DestroyAndCollect(dialog);
}

class UserQuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(UserQuitSignal, PostsTheQuitMessage) {
  InstallQuitSignals();
  // InstallQuitSignals has to come first: by default each of these signals ends the process, and
  // the test run with it.
  raise(GetParam());
  TPumpResult result;
  // The quit may reach the queue a little after the signal, so this tries up to 50 times with 10
  // ms between, about half a second. It stops at the first success, because another pump would
  // overwrite the result with one that has no quit.
  for (int i = 0; i < 50 && !result.QuitReceived; ++i) {
    result = PumpWaitingMessages();
    if (!result.QuitReceived) QTest::qWait(10);
  }
  EXPECT_TRUE(result.QuitReceived);
  EXPECT_EQ(result.ExitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, UserQuitSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

// The zero timer needs a running event loop, and the first one is inside MessageBox, so the quit
// arrives while that box is up. Neither box takes it out of the queue: they end with No and with
// Cancel, and the pump at the end still finds code 3.
TEST(UserMessageQueue, QuitEndsAModalRunAndStaysPosted) {
  // The person does nothing; the quit ends the box.
  QTimer::singleShot(0, [] { PostQuitMessage(3); });
  // Leaves every window unanswered, so a box under this agent can end only through the quit.
  struct TSilent : TUserAgent {
    void OnModal(const TShownWindow&) override {}
    void OnModeless(const TShownWindow&) override {}
    void OnPump() override {}
    bool OnIdle() override { return false; }
    void OnHelp(HWND, const char*, unsigned, unsigned long) override {}
  } silent;
  TUserAgent* previous = SetUserAgent(&silent);
  EXPECT_EQ(MessageBox(nullptr, "Wait", "Busy", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "Wait", "Busy", MB_OKCANCEL), IDCANCEL) << "a waiting quit ends it at once";
  SetUserAgent(previous);
  // Also empties the queue of the quit, which would otherwise end the next modal run at once.
  TPumpResult result = PumpWaitingMessages();
  EXPECT_TRUE(result.QuitReceived);
  EXPECT_EQ(result.ExitCode, 3);
}

// A folder the file services keep open for the next file is let go while the program
// waits for its user, who may pull the drive it is on.
TEST(UserMessageQueue, WaitingForTheUserHoldsNoFolderOpen) {
  TTestPrefix prefix;
  const std::string docs = prefix.HostFile('C', "Docs");
  prefix.WriteHostFile(docs + "/A.TXT", "x");
  prefix.BackdateHostDirs({prefix.DriveDir('C'), docs});
  THandle in = InvalidHandle;
  // The DOS path in capitals has to find the file in the host folder "Docs".
  ASSERT_EQ(Kernel().Files().FileOpen("C:\\DOCS\\A.TXT", OpenMode::ReadOnly, in), DosError::None);
  Kernel().Files().FileClose(in);
  // The file is closed, yet one descriptor on its folder remains. Without this the 0 expected at
  // the end would prove nothing.
  ASSERT_EQ(DescriptorsOpenOn(docs), 1);
  // No count can be -1, so the last check also fails if the timer did not get to run.
  int heldWhileWaiting = -1;
  // Fires while GetMessage below is waiting. It counts the descriptors at that moment and then
  // posts the quit that ends the loop.
  QTimer::singleShot(20, [&] {
    heldWhileWaiting = DescriptorsOpenOn(docs);
    PostQuitMessage(0);
  });
  MSG msg;
  // GetMessage returns 0 for the quit message, which ends the loop; anything else is taken and
  // dropped.
  while (GetMessage(&msg, nullptr, 0, 0)) {
  }
  EXPECT_EQ(heldWhileWaiting, 0);
}

TEST(UserAccelerators, F1GivesCommand998ToTheWindow) {
  HACCEL table = LoadAccelerators(nullptr, "MY_ACCELERATORS");
  ASSERT_NE(table, nullptr);
  TCommandRecorder recorder;
  HWND main = CreateDialogByName("DIALOG_MAIN", nullptr, &recorder);
  ShowModeless(main);
  // The accelerator table comes first, and dialog navigation sees only the keys that the table did
  // not take.
  TMessageFilter previous = SetMessageFilter([main, table](MSG& msg) {
    return TranslateAccelerator(main, table, &msg) || IsDialogMessage(main, &msg);
  });
  // Three keys are sent and one command is expected. F1 alone gives {998, 1}, where the 1 in the
  // high word marks an accelerator; F1 with Shift and F2 must give none.
  QTest::keyClick(WidgetOf(GetDlgItem(main, 101)), Qt::Key_F1);
  QTest::keyClick(WidgetOf(GetDlgItem(main, 101)), Qt::Key_F1, Qt::ShiftModifier);
  QTest::keyClick(WidgetOf(GetDlgItem(main, 101)), Qt::Key_F2);
  SetMessageFilter(std::move(previous));
  EXPECT_EQ(recorder.Commands, (std::vector<TCommand>{{998, 1}}));
  DestroyAndCollect(main);
}

TEST(UserModelessDialogs, ClickArrivesWhileALongOperationPumps) {
  TScriptedUser user;
  user.OnDialog("DIALOG_STATUS").AtPump(3).Press(151);
  struct TStatus : TMessageTarget {
    bool Cancelled = false;
    // The low word of wParam is the control id. The window is destroyed from within its own
    // handler, in the middle of a pump, so the pump must cope with a window that goes away under
    // it.
    bool HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM, LRESULT&) override {
      if (message != WM_COMMAND || LowWord(wParam) != 151) return false;
      Cancelled = true;
      DestroyWindow(window);
      return true;
    }
  } status;
  HWND dialog = CreateDialogByName("DIALOG_STATUS", nullptr, &status);
  ASSERT_TRUE(IsWindowVisible(dialog)) << "WS_VISIBLE shows it at creation";
  int files = 0;
  // The loop adds one after each pump. Cancelled in the third, it ends with files at 3; the bound
  // of 10 keeps a lost click from looping for ever.
  for (; files < 10 && !status.Cancelled; ++files) PumpWaitingMessages();
  EXPECT_TRUE(status.Cancelled);
  EXPECT_EQ(files, 3) << "the click takes effect at the third pump";
  EXPECT_FALSE(IsWindow(dialog));
  // Carries out the deletions Qt has put off, now that the handle is already invalid and no event
  // loop follows in this test.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(UserModelessDialogs, KeyboardGoesToTheActiveDialogWithoutAFilter) {
  TCommandRecorder recorder;
  HWND dialog = CreateDialogByName("DIALOG_STATUS", nullptr, &recorder);
  QTest::keyClick(WidgetOf(GetDlgItem(dialog, 151)), Qt::Key_Escape);
  QTest::keyClick(WidgetOf(GetDlgItem(dialog, 151)), Qt::Key_Return);
  // Escape becomes IDCANCEL although control 151 received the key, while Return presses 151
  // itself. The recorder does not close the dialog on IDCANCEL, so the second key still finds it.
  EXPECT_EQ(recorder.Commands, (std::vector<TCommand>{{IDCANCEL, BN_CLICKED}, {151, BN_CLICKED}}));
  DestroyAndCollect(dialog);
}

TEST(UserCursors, SetCursorGivesThePreviousBack) {
  HWND window = CreateDialogByName("DIALOG_MAIN", nullptr);
  ShowModeless(window);
  HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  ASSERT_NE(wait, nullptr);
  HCURSOR saved = SetCursor(wait);
  // Comparing handles works because loading a standard cursor again gives the same handle.
  EXPECT_EQ(saved, LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(GetCursor(), wait);
  EXPECT_EQ(CursorOver(window), wait);
  EXPECT_EQ(SetCursor(saved), wait);
  EXPECT_EQ(CursorOver(window), saved);
  EXPECT_EQ(CursorOver(nullptr), nullptr);
  DestroyAndCollect(window);
}

// Notes what a person sees over the program's main window while each box or modal dialog
// is up.
class TCursorWatcher : public TScriptedUser {
 public:
  // Looks before handing on to the base class, because that plays the script which ends the window
  // on top.
  void OnModal(const TShownWindow& shown) override {
    OverMain.push_back(CursorOver(Main));
    TScriptedUser::OnModal(shown);
  }
  // To be set before the first box or modal dialog comes up; CursorOver gives null for a null
  // window.
  HWND Main = nullptr;
  std::vector<HCURSOR> OverMain;
};

TEST(UserCursors, TheWaitCursorShowsOverTheWindowsButBoxesAndModalDialogsShowTheArrow) {
  const HCURSOR wait = LoadCursor(nullptr, IDC_WAIT);
  const HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  TCursorWatcher user;
  user.OnMessageBox("Busy").Press(IDOK);
  user.OnDialog("DIALOG_SMALL").Press(IDOK);
  user.Main = CreateDialogByName("DIALOG_MAIN", nullptr);
  ShowModeless(user.Main);
  const HCURSOR before = SetCursor(wait);
  MessageBox(nullptr, "Still working", "Busy", MB_OK);
  HWND modal = CreateDialogByName("DIALOG_SMALL", user.Main);
  EXPECT_EQ(RunModalDialog(modal), IDOK);
  DestroyAndCollect(modal);
  // A modeless window that appears while the wait cursor is set shows it at once.
  HWND status = CreateDialogByName("DIALOG_STATUS", user.Main);
  ShowModeless(status);
  EXPECT_EQ(CursorOver(status), wait);
  EXPECT_EQ(CursorOver(user.Main), wait);
  // Both windows must follow this one call, including the status window that first appeared under
  // the wait cursor.
  SetCursor(before);
  EXPECT_EQ(CursorOver(status), arrow);
  EXPECT_EQ(CursorOver(user.Main), arrow);

  for (const char* kind : {"MessageBox", "ModalDialog"}) {
    const std::vector<TTranscriptEntry> shown = user.Shown(kind);
    ASSERT_EQ(shown.size(), 1u) << kind << user.TranscriptText();
    // Cursor is what the program has set and CursorShown what is seen over the window, so the two
    // differ while a box is up.
    EXPECT_EQ(shown[0].Cursor, wait) << kind;  // the program's cursor is the wait cursor
    EXPECT_EQ(shown[0].CursorShown, arrow) << kind;
  }
  const std::vector<TTranscriptEntry> modeless = user.Shown("ModelessDialog");
  // Guards the call to back(), which is undefined on an empty vector. The last modeless entry is
  // the status window, as it was shown after the main one.
  ASSERT_FALSE(modeless.empty());
  EXPECT_EQ(modeless.back().CursorShown, wait);
  // One entry for the box and one for the dialog: the main window beneath keeps the wait cursor
  // both times.
  EXPECT_EQ(user.OverMain, (std::vector<HCURSOR>{wait, wait}));
  DestroyAndCollect(status);
  DestroyAndCollect(user.Main);
}

// Keys sent to a window that a modal run or the program disabled, as a tool sends them to
// a window: they do nothing there, and the window on top still takes its own.
class TSenderBehindTheBox : public TScriptedUser {
 public:
  // The key goes to the main window first, while the top window is still up; the base class then
  // answers that window and so ends it.
  void OnModal(const TShownWindow& shown) override {
    if (Main) QTest::keyClick(WidgetOf(GetDlgItem(Main, IDOK)), Qt::Key_Return);
    TScriptedUser::OnModal(shown);
  }
  HWND Main = nullptr;
};

TEST(UserKeyboardRouting, KeysSentToADisabledWindowDoNothingThere) {
  enum class TBlock { OwnedDialog, UnownedBox, Disabled };
  const TBlock rows[] = {TBlock::OwnedDialog, TBlock::UnownedBox, TBlock::Disabled};
  for (size_t row = 0; row < std::size(rows); ++row) {
    TCommandRecorder recorder;
    TSenderBehindTheBox user;
    user.Main = CreateDialogByName("DIALOG_MAIN", nullptr, &recorder);
    ShowModeless(user.Main);
    // The filter offers messages to the main window even while it is disabled, so it is up to
    // IsDialogMessage to refuse them.
    TMessageFilter previous = SetMessageFilter([&user](MSG& msg) { return IsDialogMessage(user.Main, &msg); });
    int answer = 0;
    if (rows[row] == TBlock::OwnedDialog) {
      user.OnDialog("DIALOG_SMALL").PressEnter();
      HWND modal = CreateDialogByName("DIALOG_SMALL", user.Main);
      answer = RunModalDialog(modal);
      DestroyAndCollect(modal);
    } else if (rows[row] == TBlock::UnownedBox) {
      user.OnMessageBox("Busy").PressEnter();
      answer = MessageBox(nullptr, "Working", "Busy", MB_OKCANCEL);
    } else {
      EnableWindow(user.Main, false);
      QTest::keyClick(WidgetOf(GetDlgItem(user.Main, IDOK)), Qt::Key_Return);
      EnableWindow(user.Main, true);
      // No window is on top in this case, so the answer is filled in to satisfy the check shared
      // by the three rows.
      answer = IDOK;
    }
    SetMessageFilter(std::move(previous));
    EXPECT_EQ(answer, IDOK) << "row " << row << ": the window on top takes its own keys";
    EXPECT_TRUE(recorder.Commands.empty()) << "row " << row;
    // Once nothing disables it, the same key acts.
    previous = SetMessageFilter([&user](MSG& msg) { return IsDialogMessage(user.Main, &msg); });
    // Shows that this key does press OK when the window is enabled, so the empty record above came
    // from the disabling and not from a key that has no effect.
    QTest::keyClick(WidgetOf(GetDlgItem(user.Main, IDOK)), Qt::Key_Return);
    SetMessageFilter(std::move(previous));
    EXPECT_EQ(recorder.Commands, (std::vector<TCommand>{{IDOK, BN_CLICKED}})) << "row " << row;
    DestroyAndCollect(user.Main);
  }
}

// Enter in the main window opens a dialog. The key goes on repeating while it is held, but
// it went down in the main window: the dialog does not take the repeats, only a key that
// goes down in it.
class TOpensDialogOnOk : public TMessageTarget {
 public:
  // Runs the whole modal dialog inside the handling of WM_COMMAND, so the key press that caused it
  // does not return until the dialog has ended. The recorder is declared before the dialog and
  // outlives it.
  bool HandleMessage(HWND window, unsigned message, WPARAM wParam, LPARAM, LRESULT&) override {
    if (message != WM_COMMAND || LowWord(wParam) != IDOK) return false;
    TCommandRecorder dialog;
    HWND modal = CreateDialogByName("DIALOG_SMALL", window, &dialog);
    RunModalDialog(modal);
    DestroyAndCollect(modal);
    Commands.push_back(dialog.Commands);
    return true;
  }
  std::vector<std::vector<TCommand>> Commands;  // what each dialog received
};

TEST(UserKeyboardRouting, AKeyActsOnlyInTheWindowItWentDownIn) {
  TScriptedUser user;
  // The two rules serve the two dialogs in turn. In the first, the repeats of Return and Escape
  // must be ignored and the fresh Escape gives IDCANCEL; in the second a repeated Escape is
  // ignored and the fresh Enter gives IDOK.
  user.OnDialog("DIALOG_SMALL").RepeatKey(Qt::Key_Return).RepeatKey(Qt::Key_Escape).PressKey(Qt::Key_Escape);
  user.OnDialog("DIALOG_SMALL").RepeatKey(Qt::Key_Escape).PressEnter();
  TOpensDialogOnOk main;
  HWND window = CreateDialogByName("DIALOG_MAIN", nullptr, &main);
  ShowModeless(window);
  TMessageFilter previous = SetMessageFilter([window](MSG& msg) { return IsDialogMessage(window, &msg); });
  QTest::keyClick(WidgetOf(GetDlgItem(window, IDOK)), Qt::Key_Return);
  QTest::keyClick(WidgetOf(GetDlgItem(window, IDOK)), Qt::Key_Return);
  SetMessageFilter(std::move(previous));
  EXPECT_EQ(main.Commands, (std::vector<std::vector<TCommand>>{{{IDCANCEL, BN_CLICKED}}, {{IDOK, BN_CLICKED}}}))
      << user.TranscriptText();
  DestroyAndCollect(window);
}

// A key that presses a button or ends a dialog acts once, when it goes down: its repeats do
// nothing, even in the window it went down in, where a busy program may take them before
// the dialog it opens is up. The repeats of other keys go on acting there.
TEST(UserKeyboardRouting, RepeatsOfKeysThatPressOrCloseDoNothing) {
  const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_Escape};
  for (Qt::Key key : keys) {
    TCommandRecorder recorder;
    HWND window = CreateDialogByName("DIALOG_MAIN", nullptr, &recorder);
    ShowModeless(window);
    TMessageFilter previous = SetMessageFilter([window](MSG& msg) { return IsDialogMessage(window, &msg); });
    QWidget* ok = WidgetOf(GetDlgItem(window, IDOK));
    ok->setFocus();
    // The events are built by hand because holding a key takes one press, several repeats and one
    // release, which QTest::keyClick does not send.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(ok, &press);
    for (int i = 0; i < 3; ++i) {
      // The last argument marks the event as an auto-repeat, the one thing that sets it apart from
      // a new press.
      QKeyEvent repeat(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
      QCoreApplication::sendEvent(ok, &repeat);
    }
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(ok, &release);
    SetMessageFilter(std::move(previous));
    // Four presses arrive, one real and three repeats. More than one command means that a repeat
    // acted.
    EXPECT_LE(recorder.Commands.size(), 1u) << "key " << key;
    DestroyAndCollect(window);
  }
}

}  // namespace
