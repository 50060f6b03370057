// The class library: transfer records, OK, Cancel and EndDlg, the application's message
// loop with accelerators, a modeless main window and its hooks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <QTest>
#include <QTimer>

#include "owl/application.h"
#include "owl/controls.h"
#include "owl/dialog.h"
#include "user/cursors.h"
#include "user/dialogs.h"
#include "user/messagequeue.h"
#include "user/sysmenu.h"
#include "user/windefs.h"
#include "tests/support/user/scripteduser.h"

namespace {

// Fields in the order the dialog creates its control objects.
struct TAllKindsRecord {
  // Eleven bytes match the limit given to the edit: ten characters and the terminator.
  char Name[11];
  uint16_t First, Second, Third;
  uint16_t Check;
  TListBoxData* Sorted;
};

class TAllKindsDialog : public TDialog {
 public:
  // The order of creation is the order of the record's fields: the edit, three radio buttons, the
  // check box, then the list. Moving one of them without moving its field breaks the transfer.
  explicit TAllKindsDialog(TWindow* parent) : TDialog(parent, "DIALOG_ALLKINDS") {
    Name = new TEdit(this, 101, 11);
    new TRadioButton(this, 110);
    new TRadioButton(this, 111);
    new TRadioButton(this, 112);
    new TCheckBox(this, 130);
    new TListBox(this, 104);
    // Ends with the button's own number instead of IDOK, which gives the tests an ending that
    // copies nothing.
    OnCommand(120, [this](TMessage&) { EndDlg(120); });
  }
  TEdit* Name;
};

// Qt deletes deferred objects only when their events are delivered. No event loop runs between
// tests, so these are delivered by hand.
void Collect() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class OwlTransferTest : public ::testing::Test {
 protected:
  // The record is filled before any dialog runs. Second = 1 stands for radio button 111, and
  // selection 1 is "[work]", since the sorted list puts "[..]" first.
  void SetUp() override {
    std::strcpy(Record.Name, "start");
    Record.Second = 1;
    List.Strings = {"[work]", "[..]"};
    List.SelIndex = 1;
    Record.Sorted = &List;
    Dialog.SetTransferBuffer(Record);
  }
  void TearDown() override { Collect(); }
  // Members are destroyed in reverse order, so the dialog goes before the record and the list that
  // the record points to.
  TListBoxData List;
  TAllKindsRecord Record = {};
  TAllKindsDialog Dialog{nullptr};
  TScriptedUser User;
};

TEST_F(OwlTransferTest, RecordLayoutMatchesTheControls) {
  EXPECT_EQ(Dialog.TransferBufferSize(), sizeof(TAllKindsRecord));
}

TEST_F(OwlTransferTest, OkCopiesTheControlsIntoTheRecord) {
  // The script is given first because Execute returns only once the dialog has ended. Radio button
  // 112 takes over from 111, so Second must drop to 0 while Third becomes 1.
  User.OnDialog("DIALOG_ALLKINDS").Type(101, "c:\\a-much-longer-path").PickRadio(112).Check(130).Pick(104, 1).Press(IDOK);
  EXPECT_EQ(Dialog.Execute(), IDOK);
  EXPECT_STREQ(Record.Name, "c:\\a-much-") << "ten typed characters at most";
  EXPECT_EQ(Record.First, 0);
  EXPECT_EQ(Record.Second, 0);
  EXPECT_EQ(Record.Third, 1);
  EXPECT_EQ(Record.Check, 1);
  EXPECT_EQ(List.SelIndex, 1);
  EXPECT_EQ(List.Selection, "[work]") << "the list is sorted";
}

TEST_F(OwlTransferTest, ControlsStartFromTheRecord) {
  struct TSeen {
    std::string Name;
    LRESULT Second = 0, Selected = 0;
  } seen;
  // The script presses 120 and changes nothing, so what the handler reads can only have come from
  // the record.
  User.OnDialog("DIALOG_ALLKINDS").Press(120);
  Dialog.OnCommand(120, [&](TMessage&) {
    char name[16];
    Dialog.Name->GetText(name, sizeof name);
    seen.Name = name;
    seen.Second = SendDlgItemMessage(Dialog.HWindow, 111, BM_GETCHECK, 0, 0);
    seen.Selected = SendDlgItemMessage(Dialog.HWindow, 104, LB_GETCURSEL, 0, 0);
    Dialog.EndDlg(120);
  });
  EXPECT_EQ(Dialog.Execute(), 120);
  EXPECT_EQ(seen.Name, "start");
  EXPECT_EQ(seen.Second, 1);
  EXPECT_EQ(seen.Selected, 1);
}

// One way to end the dialog and the result it must give; Button is not read when Escape is set.
struct TEndRow {
  const char* Name;
  bool Escape;
  int Button;
  int Expected;
};

class OwlDialogEnding : public OwlTransferTest, public ::testing::WithParamInterface<TEndRow> {};

TEST_P(OwlDialogEnding, CancelEscapeAndEndDlgCopyNothing) {
  auto script = User.OnDialog("DIALOG_ALLKINDS");
  // Both controls are changed first, so a wrongly made copy would show in the record.
  script.Type(101, "changed").Check(130);
  if (GetParam().Escape) script.PressEscape();
  else script.Press(GetParam().Button);
  EXPECT_EQ(Dialog.Execute(), GetParam().Expected);
  EXPECT_STREQ(Record.Name, "start");
  EXPECT_EQ(Record.Check, 0);
}

// The last argument names each case after its row. GoogleTest wants such names unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Ways, OwlDialogEnding,
                         ::testing::Values(TEndRow{"Cancel", false, IDCANCEL, IDCANCEL},
                                           TEndRow{"Escape", true, 0, IDCANCEL},
                                           TEndRow{"HandlerEndsWith120", false, 120, 120}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(OwlTransferLayout, MismatchedRecordStopsBeforeCopying) {
  struct TShort {
    char Name[11];
  } record = {};
  // The block runs in a child process that is expected to die, so the user and the dialog are
  // built inside it. The record is a lone char[11], hence the 11 bytes in the message.
  EXPECT_DEATH(
      {
        TScriptedUser user;
        user.OnDialog("DIALOG_ALLKINDS").Press(IDOK);
        TAllKindsDialog dialog(nullptr);
        dialog.SetTransferBuffer(record);
        dialog.Execute();
      },
      "Transfer record of dialog DIALOG_ALLKINDS has 11 bytes");
}

TEST(OwlControls, OperationsOnAMissingControlDoNothing) {
  TDialog dialog(nullptr, "DIALOG_SMALL");
  // The template has no control 4711; the edit beside it shows that real controls go on working.
  auto* missing = new TListBox(&dialog, 4711);
  auto* edit = new TEdit(&dialog, 101, 5);
  TScriptedUser user;
  user.OnDialog("Small").Press(IDOK);
  // Each starts at a value its check rejects: the count must become 0 and the result of adding
  // must become LB_ERR.
  int count = -1, added = 0;
  std::string text;
  dialog.OnCommand(IDOK, [&](TMessage& msg) {
    added = missing->AddString("x");
    count = missing->GetCount();
    edit->SetText("abc");
    char buffer[8];
    edit->GetText(buffer, sizeof buffer);
    text = buffer;
    dialog.Ok(msg);
  });
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_EQ(added, LB_ERR);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(text, "abc");
  Collect();
}

// A modeless dialog as the main window, in the shape of the programs' own.
class TTestMain : public TDialog {
 public:
  explicit TTestMain(bool* closed) : TDialog(nullptr, "DIALOG_MAIN"), Closed(closed) {
    // The notify code tells the sources apart: 1 comes from an accelerator, BN_CLICKED from the
    // button.
    OnCommand(998, [this](TMessage& msg) { Help.push_back(msg.NotifyCode()); });
  }
  // A derived destructor runs before its base's, so HWindow is still usable in this body. The text
  // goes to a static member and the flag to the caller's variable, as both are read after the
  // object is gone.
  ~TTestMain() override {
    // The closing steps read the controls: the window still exists here.
    char text[32] = {};
    GetDlgItemText(HWindow, 101, text, sizeof text);
    LastText = text;
    *Closed = true;
  }
  const char* GetClassName() override { return "KoplTest"; }
  void GetWindowClass(TWindowClass& windowClass) override {
    // The base fills the whole record first, so only the icon differs from an ordinary dialog.
    TDialog::GetWindowClass(windowClass);
    windowClass.Icon = "TESTICON";
  }
  void SetupWindow() override {
    TDialog::SetupWindow();
    SetWindowText(HWindow, "Main Window Full Caption");
    HMENU menu = GetSystemMenu(HWindow, false);
    RemoveMenu(menu, SC_MAXIMIZE, MF_BYCOMMAND);
    RemoveMenu(menu, SC_SIZE, MF_BYCOMMAND);
  }
  void WMActivate(TMessage& msg) override {
    // The high word is nonzero when the window is minimised, which swaps in the short caption;
    // activation in normal size brings the full one back.
    SetWindowText(HWindow, HighWord(static_cast<uintptr_t>(msg.LParam)) ? "Main" : "Main Window Full Caption");
    msg.Result = 0;
    DefWndProc(msg);
  }
  void WMNCHitTest(TMessage& msg) override {
    // Default handling comes first, so the wait cursor set after it is the one that stays.
    DefWndProc(msg);
    if (Busy) SetCursor(LoadCursor(nullptr, IDC_WAIT));
  }
  bool* Closed;
  bool Busy = false;
  // Static, so the values outlive the window; a test that checks Help must clear it first.
  static inline std::vector<unsigned> Help;
  static inline std::string LastText;
};

class TTestApp : public TApplication {
 public:
  TTestApp(bool* closed) : TApplication("KoplTest"), Closed(closed) {}
  void InitMainWindow() override { MainWindow = Main = new TTestMain(Closed); }
  void InitInstance() override {
    TApplication::InitInstance();
    // F1 reaches command 998 through this table.
    HAccTable = LoadAccelerators(nullptr, "MY_ACCELERATORS");
  }
  bool* Closed;
  TTestMain* Main = nullptr;
};

TEST(OwlApplication, MainWindowRunsUntilDoneThenClosingStepsAndQuit) {
  bool closed = false;
  TScriptedUser user;
  // F1 and the button both send command 998 before OK ends the loop, so Help must hold two codes
  // in that order.
  user.OnDialog("DIALOG_MAIN").Type(101, "c:\\kept").PressKey(Qt::Key_F1).Press(998).Press(IDOK);
  TTestMain::Help.clear();
  TTestApp app(&closed);
  int status = app.Run();
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(closed);
  EXPECT_EQ(app.MainWindow, nullptr);
  EXPECT_EQ(TTestMain::LastText, "c:\\kept");
  EXPECT_EQ(TTestMain::Help, (std::vector<unsigned>{1, BN_CLICKED})) << "F1 as accelerator, then the button";
  Collect();
}

TEST(OwlApplication, QuitWhileTheMainWindowIsUpEndsRunAndTheAppClosesIt) {
  bool closed = false;
  TScriptedUser user;
  user.OnDialog("DIALOG_MAIN").AtPump(1).PressKey(Qt::Key_Escape).Always();
  {
    TTestApp app(&closed);
    // The zero timer fires once Run is handling events, so the quit arrives while the main window
    // is up.
    QTimer::singleShot(0, [] { PostQuitMessage(5); });
    EXPECT_EQ(app.Run(), 5);
    EXPECT_FALSE(closed);
    EXPECT_NE(app.MainWindow, nullptr);
  }
  EXPECT_TRUE(closed);
  Collect();
  // The main window closed after its loop had ended still posts its quit, as it does on the
  // platform; it must not end the next test's first dialog.
  MSG msg;
  bool quitLeft = false;
  // The loop reads on past the quit message until the queue is empty.
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) quitLeft = true;
  }
  EXPECT_TRUE(quitLeft);
}

TEST(OwlMainWindow, ClassIconCaptionOnMinimiseAndWaitCursor) {
  bool closed = false;
  // No application owns this window, so the test deletes it itself.
  auto* main = new TTestMain(&closed);
  ASSERT_TRUE(main->Create());
  HWND window = main->HWindow;
  ShowModeless(window);
  char caption[64];
  GetWindowText(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Main Window Full Caption");
  EXPECT_STREQ(GetWindowClassName(window), "KoplTest");
  EXPECT_FALSE(WidgetOf(window)->windowIcon().isNull());
  EXPECT_FALSE(WidgetOf(window)->windowFlags() & Qt::WindowMaximizeButtonHint);
  WidgetOf(window)->showMinimized();
  GetWindowText(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Main");
  WidgetOf(window)->showNormal();
  GetWindowText(window, caption, sizeof caption);
  EXPECT_STREQ(caption, "Main Window Full Caption");

  HCURSOR arrow = LoadCursor(nullptr, IDC_ARROW);
  SendMessage(window, WM_NCHITTEST, 0, 0);
  EXPECT_EQ(GetCursor(), arrow);
  main->Busy = true;
  // The pointer moves over the list, a child, yet the main window's hit test must still set the
  // cursor.
  QTest::mouseMove(WidgetOf(GetDlgItem(window, 104)));
  EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_WAIT)) << "a mouse move over the window while busy";
  // The cursor is shared by the whole program, so it is put back for later tests.
  SetCursor(arrow);
  delete main;
  EXPECT_TRUE(closed);
  EXPECT_FALSE(IsWindow(window));
  Collect();
}

}  // namespace
