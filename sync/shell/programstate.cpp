// The process-wide flags of the synchroniser, the debug messages and the look rule.
#include "sync/shell/programstate.h"

#include <cstdlib>

#include "user/messagequeue.h"
#include "sync/settings/options.h"

// Holds the one set of flags the shell's units share and derives the look from it at each call, so
// a change of BwccFound or UseBorDlg counts from the next template or message box on.
TProgramState Program;

void DebugMessage(const char* text, const char* caption) {
  if (Program.DebugMode != 1) return;
  MessageBox(nullptr, text, caption, MB_OK | MB_ICONINFORMATION);
}

void PumpPendingMessages() {
  if (PumpWaitingMessages().QuitReceived) std::exit(0);
}

TLook CurrentLook() {
  return Program.BwccFound == 1 && Settings.Options.UseBorDlg == 1 ? TLook::Borland
                                                                   : TLook::Plain;
}

const char* TemplateInCurrentLook(const char* plainName, const char* borlandName) {
  return CurrentLook() == TLook::Borland ? borlandName : plainName;
}

int MessageBoxInCurrentLook(HWND owner, const char* text, const char* caption, unsigned flags) {
  // FindBWCC sets BwccFound before the library is loaded; until LoadBwcc has filled the pointer,
  // the plain box serves.
  if (CurrentLook() == TLook::Borland && Program.BwccMessageBox != nullptr) {
    return Program.BwccMessageBox(owner, text, caption, flags);
  }
  return MessageBox(owner, text, caption, flags);
}
