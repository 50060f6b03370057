// The settings file in the text editor, and the restart that loads it again.
#include "sync/settings/editsettings.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "owl/window.h"
#include "user/messagequeue.h"
#include "user/windefs.h"
#include "kernel/fileservices.h"
#include "shared/textbuffer.h"
#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

namespace {

// With nothing waiting in the queue, the wait gives the processor to other programs for
// this long before it asks again whether the editor still runs.
constexpr auto IdleWait = std::chrono::milliseconds(10);

// Uses the Borland library's message box when that look is on and its function was found, else the
// system's.
void RestartNotice(TWindow& mainWindow) {
  const char* text = "Koplr Will Restart To Load Changes To KOPLMATE.INI";
  const char* caption = "Edit KOPLMATE.INI";
  if (Settings.Options.UseBorDlg != 0 && Program.BwccMessageBox != nullptr) {
    Program.BwccMessageBox(mainWindow.HWindow, text, caption, MB_ICONINFORMATION);
    return;
  }
  MessageBox(mainWindow.HWindow, text, caption, MB_ICONINFORMATION);
}

}  // namespace

uint16_t RunAndWait(const char* commandLine, uint16_t show) {
  // WinExec reports failure with a value below 32, which leaves 32 free to stand for a program
  // that ran and ended.
  const uint16_t instance = WinExec(commandLine, show);
  if (instance < 32) return instance;
  for (;;) {
    MSG msg;
    if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // PeekMessage has already removed the quit message, so the program's main loop would not see
      // it; the exit has to happen here.
      if (msg.message == WM_QUIT) std::exit(static_cast<int>(msg.wParam));
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      // Empties the queue before the editor is asked about again, so waiting messages are not
      // delayed by the sleep.
      continue;
    }
    // The usage count covers every running copy of the module, so a second copy of the editor
    // prolongs the wait until it ends too.
    if (GetModuleUsage(instance) == 0) return 32;
    std::this_thread::sleep_for(IdleWait);
  }
}

void EditSettingsFile(TWindow& mainWindow) {
  TTextBuffer command(100);
  command.Append("NOTEPAD.EXE ");
  command.Append(Settings.WindowsDir);
  command.Append("\\KOPLMATE.INI");
  const uint16_t result = RunAndWait(command.Text(), SW_SHOWMAXIMIZED);
  HWND owner = mainWindow.HWindow;
  switch (result) {
    case 0:
      MessageBox(owner, "Insufficient Memory To Load NotePad Editor", "Memory Error", MB_ICONSTOP);
      return;
    // WinExec's codes for a missing file, an invalid program file and an unknown program type
    // share one message.
    case 2:
    case 11:
    case 14:
      MessageBox(owner, "NOTEPAD.EXE Not Found - Cannot Edit From Inside Koplr", "No Editor",
                 MB_ICONINFORMATION);
      return;
    case 32:
      RestartNotice(mainWindow);
      Settings.OptionsForm.SaveAsDefault = 0;
      // Set before CloseWindow, so that whatever the closing sets off already finds the restart
      // requested.
      Program.RestartRequested = 1;
      mainWindow.CloseWindow();
      return;
    default:
      MessageBox(owner, "Error Executing NOTEPAD.EXE - Cannot Edit From Inside Koplr", "No Editor",
                 MB_ICONINFORMATION);
      return;
  }
}
