// The application object of the synchroniser.
#include "sync/shell/syncapplication.h"

#include "user/dialogs.h"
#include "user/windefs.h"
#include "sync/settings/options.h"
#include "sync/shell/mainwindow.h"
#include "sync/shell/programstate.h"

// Builds the main window of one pass and filters its messages. The template depends on the batch
// option and the look, so the settings must be loaded before the application runs.
TSyncApplication::TSyncApplication(const char* name) : TApplication(name) {}

void TSyncApplication::InitInstance() {
  TApplication::InitInstance();
  HAccTable = LoadAccelerators(nullptr, "MY_ACCELERATORS");
}

void TSyncApplication::InitMainWindow() { MainWindow = new TMainWindow(MainWindowTemplate()); }

bool TSyncApplication::ProcessAppMsg(MSG& msg) {
  if (HAccTable != nullptr && MainWindow != nullptr && MainWindow->HWindow != nullptr &&
      TranslateAccelerator(MainWindow->HWindow, HAccTable, &msg)) {
    return true;
  }
  // Caught before IsDialogMessage, which would turn Enter into a press of the default button.
  if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
    auto* main = dynamic_cast<TMainWindow*>(MainWindow);
    if (main != nullptr && main->EnterInDirectoryList(msg.hwnd)) return true;
  }
  // The message is usually for a control, so its root window is looked up; a root without a
  // template name gets no dialog keyboard.
  HWND dialog = GetAncestor(msg.hwnd, GA_ROOT);
  const char* templateName = GetDialogTemplateName(dialog);
  if (dialog == nullptr || templateName == nullptr || *templateName == '\0') return false;
  return IsDialogMessage(dialog, &msg);
}

const char* MainWindowTemplate() {
  if (Settings.Options.UseBatchFile != 0) {
    return TemplateInCurrentLook("DIALOG_KOPLMATBAT", "DIALOG_KOPLMATBAT_BWCC");
  }
  return TemplateInCurrentLook("DIALOG_KOPLMATSEP", "DIALOG_KOPLMATSEP_BWCC");
}
