// The application object and its message loop.
#include "owl/application.h"

#include "owl/dialog.h"
#include "user/dialogs.h"

namespace {
TApplication* CurrentApplication = nullptr;
}

TApplication::TApplication(const char* name) : Name(name ? name : "") {
  CurrentApplication = this;
  // TWindow gets the address of MainWindow, not its value, so it can see later changes to the
  // pointer.
  TWindow::SetMainWindowSlot(&MainWindow);
  InstallQuitSignals();
}

TApplication::~TApplication() {
  delete MainWindow;
  MainWindow = nullptr;
  // A newer application may have taken over; destroying the older one must not clear its pointer
  // and main window slot.
  if (CurrentApplication == this) {
    CurrentApplication = nullptr;
    TWindow::SetMainWindowSlot(nullptr);
  }
}

TApplication* TApplication::Current() { return CurrentApplication; }

void TApplication::InitMainWindow() { MainWindow = new TWindow(nullptr, Name.c_str()); }

void TApplication::InitInstance() {
  InitMainWindow();
  if (!MainWindow || !MainWindow->Create()) return;
  if (MainWindow->HWindow && !IsWindowVisible(MainWindow->HWindow)) ShowModeless(MainWindow->HWindow);
}

bool TApplication::ProcessAppMsg(MSG& msg) {
  if (HAccTable && MainWindow && MainWindow->HWindow &&
      TranslateAccelerator(MainWindow->HWindow, HAccTable, &msg)) {
    return true;
  }
  // The message may be for a control inside a dialog, so the test is made on its root window.
  // Windows that are not TDialog objects get no dialog keyboard handling.
  HWND window = GetAncestor(msg.hwnd, GA_ROOT);
  if (!dynamic_cast<TDialog*>(MessageTargetOf(window))) return false;
  return IsDialogMessage(window, &msg);
}

int TApplication::Run() {
  CurrentApplication = this;
  TWindow::SetMainWindowSlot(&MainWindow);
  InitInstance();
  // The filter captures this, so the previous one goes back in after the loop.
  TMessageFilter previous = SetMessageFilter([this](MSG& msg) { return ProcessAppMsg(msg); });
  MSG msg;
  while (GetMessage(&msg, nullptr, 0, 0)) {
    if (ProcessAppMsg(msg)) continue;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  SetMessageFilter(std::move(previous));
  Status = static_cast<int>(msg.wParam);
  return Status;
}
