// The process-wide flags of the synchroniser, the debug messages and the look rule.
#pragma once

#include <cstdint>

#include "shared/dialogservices.h"

using TBwccMessageBox = int (*)(HWND owner, const char* text, const char* caption, unsigned flags);
using TBwccDefDlgProc = intptr_t (*)(HWND window, unsigned message, uintptr_t wParam,
                                     intptr_t lParam);

// One instance for the whole run; `Program = {}` puts it back as it starts.
struct TProgramState {
  int16_t DebugMode = 0;
  int16_t BwccFound = 0;
  TBwccMessageBox BwccMessageBox = nullptr;
  TBwccDefDlgProc BwccDefDlgProc = nullptr;
  int16_t QuitRequested = 0;
  int16_t RestartRequested = 0;
  int16_t BusyCursor = 0;
  int16_t AbortPair = 0;
  int16_t CancelRun = 0;
  int16_t PairValid = 0;
  int16_t StopAllPairs = 0;
};
extern TProgramState Program;

// Shows text and caption with the information icon, unowned, only in debug mode.
void DebugMessage(const char* text, const char* caption);

// Lets every waiting message through; a quit message ends the program at once with exit
// code 0.
void PumpPendingMessages();

// The Borland look is on when BWCC.DLL was loaded and the options ask for it.
TLook CurrentLook();
// The template of a dialog in the current look: DIALOG_DONE or DIALOG_DONE_BWCC.
const char* TemplateInCurrentLook(const char* plainName, const char* borlandName);
// A message shown in the current look: through the library's box in the Borland look.
int MessageBoxInCurrentLook(HWND owner, const char* text, const char* caption, unsigned flags);
