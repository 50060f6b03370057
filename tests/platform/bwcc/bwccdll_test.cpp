// BWCC.DLL as the programs use it: loaded from the system directory, its dialog procedure
// dressing windows, its classes in templates and its message boxes; each result is also
// saved as a screenshot for a person to look at.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/bwcc/bordialog.h"
#include "platform/bwcc/bwcc.h"
#include "kernel/library.h"
#include "user/dialogs.h"
#include "user/resourcetypes.h"
#include "user/useragent.h"
#include "user/windefs.h"
#include "tests/platform/bwcc/placefile.h"

namespace {

// Returns false if the directory cannot be made or the picture cannot be written; a directory that
// already exists is no failure. grab() paints the widget into a picture, so the window need not be
// on the screen.
bool SaveScreenshot(QWidget* window, const QString& name) {
  if (!QDir().mkpath(SCREENSHOT_DIR))
    return false;
  return window->grab().save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name));
}

// Looks for the class name inside the type name the compiler gives the object, so the test needs
// no definition of the library's own classes. typeid looks at the real type behind the pointer,
// and a null widget gives false.
bool IsClass(QWidget* widget, const char* className) {
  return widget && std::string(typeid(*widget).name()).find(className) != std::string::npos;
}

constexpr uint32_t Child = WS_CHILD | WS_VISIBLE;

// The shades have the number -1 because no test looks them up. The first one starts at 8, 8 and is
// 160 by 62, so it reaches to 168 and 70 and encloses the controls that start at 14. One radio
// button and one push button are disabled, so that the screenshot shows that state as well.
const TControlTemplate SampleControls[] = {
    {"", -1, "BorShade", Child | BSS_GROUP, 0, 8, 8, 160, 62, 0},
    {"&Directory Of Files To Update:", -1, "STATIC", Child | SS_LEFT, 0, 14, 12, 148, 8, 0},
    {"C:\\WORK", 101, "EDIT", Child | WS_BORDER | WS_TABSTOP, 0, 14, 22, 148, 12, 0},
    {"&Back Up Overwritten Files", 102, "BorCheck", Child | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 14, 40, 148, 10, 0},
    {"Ask &Before Every File", 103, "BorCheck", Child | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 14, 52, 148, 10, 0},
    {"", -1, "BorShade", Child | BSS_VDIP, 0, 174, 8, 4, 62, 0},
    {"", -1, "BorShade", Child | BSS_RGROUP, 0, 184, 8, 98, 62, 0},
    {"&One Pair", 104, "BorRadio", Child | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 190, 14, 86, 10, 0},
    {"Directory &Tree", 105, "BorRadio", Child | BS_AUTORADIOBUTTON, 0, 190, 28, 86, 10, 0},
    {"B&atch", 106, "BorRadio", Child | BS_AUTORADIOBUTTON | WS_DISABLED, 0, 190, 42, 86, 10, 0},
    {"", -1, "BorShade", Child | BSS_HDIP, 0, 8, 76, 274, 4, 0},
    {"OK", 1, "BorBtn", Child | BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 14, 86, 56, 22, 0},
    {"Cancel", 2, "BorBtn", Child | WS_TABSTOP, 0, 82, 86, 56, 22, 0},
    {"&Help", 998, "BorBtn", Child | WS_TABSTOP, 0, 150, 86, 56, 22, 0},
    {"&Kopl", 111, "BorBtn", Child | WS_TABSTOP | WS_DISABLED, 0, 218, 86, 56, 22, 0},
};

// The class name "BorDlg" is what asks for the Borland look; the dialog test below passes no
// procedure that could dress the window.
const TDialogTemplate SampleDialog = {
    "DIALOG_SAMPLE_BWCC", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, "BorDlg",
    "Borland Look", "", 0, 0, 0, 290, 116, SampleControls,
    static_cast<int>(std::size(SampleControls)), "bwccdll_test.cpp", 0};

// The library as the synchroniser loads it: from the system directory, by plain name.
class BwccDllTest : public TPrefixTest {
 protected:
  void SetUp() override {
    // The library must be in place before LoadLibrary is given its plain name. A failed assertion
    // in SetUp also keeps the test body from running with null procedures.
    ASSERT_TRUE(PlaceFile(*this, BWCC_DLL_PATH, "WINDOWS/SYSTEM/BWCC.DLL"));
    Module = LoadLibrary("BWCC.DLL");
    // As in 16-bit Windows, values below 32 are error codes and not module handles.
    ASSERT_GE(Module, 32);
    MessageBoxProc = reinterpret_cast<TBwccMessageBoxProc>(GetProcAddress(Module, "BWCCMESSAGEBOX"));
    DefDlgProc = reinterpret_cast<TBwccDefDlgProc>(GetProcAddress(Module, "BWCCDEFDLGPROC"));
    ASSERT_NE(MessageBoxProc, nullptr);
    ASSERT_NE(DefDlgProc, nullptr);
  }
  // Windows made by the library's code go before the library does.
  void TearDown() override {
    // TearDown also runs when SetUp has failed. Module is then 0 or may hold an error code, and
    // neither may be passed to FreeLibrary.
    if (Module >= 32)
      FreeLibrary(Module);
  }

  HMODULE Module = 0;
  TBwccMessageBoxProc MessageBoxProc = nullptr;
  TBwccDefDlgProc DefDlgProc = nullptr;
};

TEST_F(BwccDllTest, DefDlgProcDressesOnInitDialogOnly) {
  auto window = std::make_unique<QWidget>();
  const HWND handle = HwndOf(window.get());
  // Another message must return 0 and leave the window as it was, so the next check can tell that
  // it is WM_INITDIALOG that dresses it.
  EXPECT_EQ(DefDlgProc(handle, WM_COMMAND, 1, 0), 0);
  EXPECT_FALSE(IsDressedInBorlandLook(window.get()));
  EXPECT_EQ(DefDlgProc(handle, WM_INITDIALOG, 0, 0), 1);
  EXPECT_TRUE(IsDressedInBorlandLook(window.get()));
  EXPECT_EQ(window->palette().color(QPalette::Window), QColor(192, 192, 192));
  // Sending the message again to a dressed window is allowed and gives the same answer.
  EXPECT_EQ(DefDlgProc(handle, WM_INITDIALOG, 0, 0), 1);

  const HWND stale = handle;
  window.reset();
  // The window is gone, so the handle has to be recognised as dead before anything is read through
  // it. The two calls below expect the same of a null handle and of a number that was not obtained
  // from HwndOf.
  EXPECT_EQ(DefDlgProc(stale, WM_INITDIALOG, 0, 0), 0);
  EXPECT_EQ(DefDlgProc(nullptr, WM_INITDIALOG, 0, 0), 0);
  EXPECT_EQ(DefDlgProc(reinterpret_cast<HWND>(uintptr_t{0x12345}), WM_INITDIALOG, 0, 0), 0);
}

TEST_F(BwccDllTest, TemplateOfTheLibraryClassesGivesItsControls) {
  // No dialog procedure is passed, so the look and the controls come from the template's class
  // names.
  const HWND dialog = CreateDialogFromTemplate(SampleDialog, nullptr);
  ASSERT_NE(dialog, nullptr);
  QWidget* window = WidgetOf(dialog);
  EXPECT_TRUE(IsDressedInBorlandLook(window));
  EXPECT_TRUE(IsClass(WidgetOf(GetDlgItem(dialog, 1)), "TBorButton"));
  EXPECT_TRUE(IsClass(WidgetOf(GetDlgItem(dialog, 102)), "TBorCheck"));
  EXPECT_TRUE(IsClass(WidgetOf(GetDlgItem(dialog, 104)), "TBorRadio"));
  auto* ok = qobject_cast<QPushButton*>(WidgetOf(GetDlgItem(dialog, 1)));
  ASSERT_NE(ok, nullptr);
  EXPECT_TRUE(ok->isDefault());

  // The window layer's control messages work on the library's buttons.
  EXPECT_EQ(SendDlgItemMessage(dialog, 102, BM_GETCHECK, 0, 0), 0);
  SendDlgItemMessage(dialog, 102, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendDlgItemMessage(dialog, 102, BM_GETCHECK, 0, 0), 1);
  // Chooses a radio button for the screenshot, which then shows a marked one.
  SendDlgItemMessage(dialog, 104, BM_SETCHECK, 1, 0);
  char text[40] = {};
  // The count includes the ampersand that marks the access key but not the closing zero: 3 + 1 + 7
  // + 1 + 5 + 1 + 4 is 22.
  EXPECT_EQ(GetDlgItemText(dialog, 103, text, sizeof text), 22);
  EXPECT_STREQ(text, "Ask &Before Every File");

  window->show();
  SetFocus(GetDlgItem(dialog, 101));
  EXPECT_TRUE(SaveScreenshot(window, "bwcc-dialog"));
  // The controls run the library's code, so they have to be destroyed before TearDown frees it.
  DestroyWindow(dialog);
}

// Answers every box with one button and keeps a picture of it.
class TBoxPhotographer : public TUserAgent {
 public:
  // Runs while the message box is open and its caller is still waiting. Everything the test wants
  // to know is copied into fields here, because the click at the end answers the box.
  void OnModal(const TShownWindow& shown) override {
    Shown = shown;
    QWidget* box = WidgetOf(shown.Window);
    Dressed = IsDressedInBorlandLook(box);
    // This fixed order is also the order of Buttons, whatever order the box shows them in. That is
    // why the row with three buttons expects IDCANCEL before IDYES and IDNO.
    for (int id : {IDOK, IDCANCEL, IDYES, IDNO}) {
      if (QWidget* button = WidgetOf(GetDlgItem(shown.Window, id)))
        Buttons.push_back(IsClass(button, "TBorButton") ? id : -id);
    }
    // The picture has to be taken before the click, while the box is still there.
    Saved = SaveScreenshot(box, PictureName);
    if (auto* button = qobject_cast<QAbstractButton*>(WidgetOf(GetDlgItem(shown.Window, Press))))
      button->click();
  }
  void OnModeless(const TShownWindow&) override {}
  void OnPump() override {}
  bool OnIdle() override { return false; }
  void OnHelp(HWND, const char*, unsigned, unsigned long) override {}

  QString PictureName;
  int Press = IDOK;
  TShownWindow Shown;
  bool Dressed = false;
  bool Saved = false;
  std::vector<int> Buttons;  // ids of the box's buttons; negative for a plain button
};

// Each row opens a box, lets the agent press one button and expects that button's number as the
// result. The expected button numbers are positive, so a plain button in place of a Borland one,
// recorded as negative, fails the row.
TEST_F(BwccDllTest, MessageBoxesInTheBorlandLook) {
  struct TRow {
    const char* Picture;
    unsigned Flags;
    int Press;
    std::vector<int> Buttons;
  };
  const std::vector<TRow> rows = {
      {"bwcc-box-stop", MB_OK | MB_ICONSTOP, IDOK, {IDOK}},
      {"bwcc-box-exclamation", MB_OK | MB_ICONEXCLAMATION, IDOK, {IDOK}},
      {"bwcc-box-information", MB_OK | MB_ICONINFORMATION, IDOK, {IDOK}},
      {"bwcc-box-okcancel", MB_OKCANCEL | MB_ICONEXCLAMATION, IDCANCEL, {IDOK, IDCANCEL}},
      {"bwcc-box-yesno-question", MB_YESNO | MB_ICONQUESTION, IDNO, {IDYES, IDNO}},
      {"bwcc-box-yesnocancel", MB_YESNOCANCEL | MB_ICONQUESTION, IDYES, {IDCANCEL, IDYES, IDNO}},
      {"bwcc-box-yesno-information", MB_YESNO | MB_ICONINFORMATION, IDYES, {IDYES, IDNO}},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    TBoxPhotographer agent;
    agent.PictureName = rows[i].Picture;
    agent.Press = rows[i].Press;
    // The agent must be set before the call, since it is what answers the box in place of a user.
    TUserAgent* previous = SetUserAgent(&agent);
    const int result = MessageBoxProc(nullptr, "The Directory C:\\WORK Does Not Exist.  Create It?",
                                      "Directory Path Invalid", rows[i].Flags);
    // The agent lives for one turn of the loop, so the previous one is put back before it goes out
    // of scope.
    SetUserAgent(previous);
    EXPECT_EQ(result, rows[i].Press) << "row " << i;
    EXPECT_EQ(agent.Shown.Look, TLook::Borland) << "row " << i;
    EXPECT_EQ(agent.Shown.Caption, "Directory Path Invalid") << "row " << i;
    EXPECT_EQ(agent.Shown.Flags, rows[i].Flags) << "row " << i;
    EXPECT_TRUE(agent.Dressed) << "row " << i;
    EXPECT_TRUE(agent.Saved) << "row " << i;
    EXPECT_EQ(agent.Buttons, rows[i].Buttons) << "row " << i;
  }
}

}  // namespace
