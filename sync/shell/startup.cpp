// The program entry: single instance, BWCC.DLL and the restart loop.
#include "sync/shell/startup.h"

#include <string>

#include "lookup/windowlookup.h"
#include "user/messagequeue.h"
#include "kernel/fileservices.h"
#include "sync/settings/options.h"
#include "sync/settings/settingsfile.h"
#include "sync/shell/programstate.h"
#include "sync/shell/shellstate.h"
#include "sync/shell/syncapplication.h"

HMODULE BwccModule = 0;
std::string BwccPath;

namespace {
constexpr const char* ProgramName = "KOPLMA41";
}

void FindBWCC() {
  BwccPath.clear();
  char windowsDir[80] = {};
  GetWindowsDirectory(windowsDir, sizeof windowsDir);
  const std::string library = std::string(windowsDir) + "\\SYSTEM\\BWCC.DLL";
  TSearchRec rec;
  if (FindFirst(library.c_str(), 0, rec) != DosError::None) return;
  Program.BwccFound = 1;
  BwccPath = library;
}

void ActivateFirstCopy() {
  const int16_t useBorDlg = GetPrivateProfileInt(SettingsSection, "UseBorDlg", 2, SettingsFile);
  HWND first = FindWindow(useBorDlg == 1 ? "BorDlgUp" : "Koplmate", nullptr);
  if (first == nullptr) return;
  if (IsIconic(first)) {
    ShowWindow(first, SW_SHOWNORMAL);
    return;
  }
  BringWindowToTop(first);
}

void LoadBwcc() {
  // By the full path FindBWCC found, so that no other file of that name is ever loaded.
  BwccModule = BwccPath.empty() ? LoadError::FileNotFound : LoadLibrary(BwccPath.c_str());
  if (BwccModule < 32) {
    Program.BwccFound = 0;
    return;
  }
  Program.BwccMessageBox =
      reinterpret_cast<TBwccMessageBox>(GetProcAddress(BwccModule, "BWCCMESSAGEBOX"));
  Program.BwccDefDlgProc =
      reinterpret_cast<TBwccDefDlgProc>(GetProcAddress(BwccModule, "BWCCDEFDLGPROC"));
  if (Program.BwccMessageBox == nullptr || Program.BwccDefDlgProc == nullptr) {
    Program.BwccFound = 0;
    Program.BwccMessageBox = nullptr;
    Program.BwccDefDlgProc = nullptr;
  }
}

void RunRestartLoop() {
  while (Program.QuitRequested == 0) {
    PumpPendingMessages();
    LoadSettings();
    TSyncApplication application(Settings.Options.UseBorDlg == 1 ? "BorDlgUp" : "Koplmate");
    application.Run();
  }
}

int KoplmateMain(const std::vector<std::string>& arguments) {
  // From the first moment, not only once an application object exists: start-up may show a
  // settings message before that, and a termination signal then must end the program the
  // way the quit message does.
  InstallQuitSignals();
  Shell.FirstArgument = arguments.size() > 1 ? arguments[1] : std::string();
  FindBWCC();
  if (Kernel().Programs().AnotherInstanceRunning(ProgramName)) {
    ActivateFirstCopy();
    return 0;
  }
  Program.QuitRequested = 0;
  Program.RestartRequested = 0;
  if (Program.BwccFound == 1) LoadBwcc();
  RunRestartLoop();
  return 0;
}

void ReleaseBwcc() {
  if (BwccModule < 32) return;
  FreeLibrary(BwccModule);
  BwccModule = 0;
}
