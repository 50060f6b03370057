// Start-up, the welcome window and the installation it starts: the directory, the free
// space, the target directory, the copies and the program group.
#include "setup/welcome.h"

#include <string>

#include "lookup/windowlookup.h"
#include "user/window.h"
#include "user/windefs.h"
#include "setup/expand.h"
#include "setup/selectdir.h"
#include "setup/setupstate.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"

namespace {

// Starts the installer, or brings forward a copy already running, and carries the installation
// from the welcome window's button to the program group. The steps pass their results through
// SetupState, and RunInstall stops at the first one that fails. The window owns the DDE record, so
// the conversation lasts until the window is destroyed.
constexpr const char* InstanceName = "SETUPKM";

// Three characters are kept so that a longer switch fails the match: "/D" turns debugging on,
// "/DX" and "/d" do not.
void ReadDebugSwitch(const char* firstArgument) {
  std::string switchText = std::string(firstArgument ? firstArgument : "").substr(0, 3);
  if (switchText == "/D") SetupState.DebugOn = 1;
}

// The search goes by caption, so it finds the other copy only once its SetupWindow has set that
// text.
void RaiseRunningCopy() {
  HWND window = FindWindow(nullptr, SetupProfile.WelcomeCaption);
  if (!window) return;
  if (IsIconic(window)) {
    ShowWindow(window, SW_SHOWNORMAL);
    return;
  }
  BringWindowToTop(window);
}

void ReportIncompleteInstallation() {
  TTextBuffer text(300);
  text.Append("The Installation Of ");
  text.Append(SetupProfile.ProductTitle);
  text.Append(" Is Incomplete - Not All Of Its Files Could Be Copied To The ");
  text.Append(SetupState.TargetDir);
  text.Append(" Directory.  Please Correct The Problem And Run The Installation Again.");
  MessageBox(nullptr, text.Text(), "Error", MB_ICONSTOP);
}

}  // namespace

TWelcomeWindow::TWelcomeWindow(const char* firstArgument) : TDialog(nullptr, "DIALOG_WELCOME") {
  // Must come before the trace, which shows nothing until DebugOn is set.
  ReadDebugSwitch(firstArgument);
  DebugTrace("Debug Mode Is ON");
  OnCommand(IDOK, [this](TMessage& msg) {
    if (msg.NotifyCode() == BN_CLICKED) RunInstall(msg);
  });
}

TWelcomeWindow::~TWelcomeWindow() { ReleaseDdeResources(Dde); }

void TWelcomeWindow::GetWindowClass(TWindowClass& windowClass) {
  TDialog::GetWindowClass(windowClass);
  windowClass.Icon = "APELLORI";
}

void TWelcomeWindow::SetupWindow() {
  TDialog::SetupWindow();
  SetWindowText(HWindow, SetupProfile.WelcomeCaption);
  Dde = {};
}

void TWelcomeWindow::WMSetCursor(TMessage&) {
  if (SetupState.Busy == 1) SetCursor(LoadCursor(nullptr, IDC_WAIT));
}

void TWelcomeWindow::RunInstall(TMessage&) {
  if (GetWindowsDirectory(SetupState.WindowsDir, sizeof SetupState.WindowsDir) == 0) {
    // An empty name marks the failure and stops the run after the dialog.
    SetupState.WindowsDir[0] = '\0';
  }
  int result = TSelectDirDialog(this).Execute();
  // The dialog ends with IDOK even for a refused path, hence the separate look at DirRejected.
  if (result != IDOK || SetupState.WindowsDir[0] == '\0' || SetupState.DirRejected != 0) return;
  // Checked before PrepareTargetDir, so a full drive gets no new directory.
  if (!CheckFreeSpace()) return;
  PrepareTargetDir(SetupState.TargetDir);
  if (SetupState.DirAccepted != 1) return;
  // Keeps a second click from starting another installation during the copy.
  EnableWindow(HWindow, false);
  SetupState.Busy = 1;
  const bool allCopied = ExpandFiles();
  SetupState.Busy = 0;
  EnableWindow(HWindow, true);
  // Files missing from the directory must not be announced as installed, nor get a group.
  if (!allCopied) {
    ReportIncompleteInstallation();
    return;
  }
  // InstallSharedLibrary clears GroupAllowed when BWCC.DLL is neither installed nor supplied;
  // allCopied does not reflect that.
  if (SetupState.DirAccepted != 1 || SetupState.GroupAllowed != 1) return;
  AskForProgramGroup(*this, Dde);
}

TSetupApp::TSetupApp(const char* name, const char* firstArgument)
    : TApplication(name), FirstArgument(firstArgument ? firstArgument : "") {}

void TSetupApp::InitMainWindow() { MainWindow = new TWelcomeWindow(FirstArgument.c_str()); }

int SetupMain(const char* firstArgument) {
  std::string startDir;
  GetDir(0, startDir);
  // Taken before PrepareTargetDir and ExpandFiles change the current directory, as the
  // distribution files are looked for here.
  CopyText(SetupState.StartDir, startDir.c_str(), sizeof SetupState.StartDir);
  if (Kernel().Programs().AnotherInstanceRunning(InstanceName)) {
    RaiseRunningCopy();
    return 0;
  }
  auto* application = new TSetupApp(SetupAppName, firstArgument);
  application->Run();
  delete application;
  return 0;
}
