// The installer's run state and its debug trace.
#include "setup/setupstate.h"

#include <cstring>

#include "shared/dialogservices.h"

// Holds the run's single state record, with a bounded string copy and a message box shown only in
// debug mode.
TSetupState SetupState;

void CopyText(char* dest, const char* text, int size) {
  if (size <= 0) return;
  // Null text yields an empty string.
  size_t length = text ? strnlen(text, static_cast<size_t>(size - 1)) : 0;
  memcpy(dest, text, length);
  dest[length] = '\0';
}

void DebugTrace(const char* text) {
  if (SetupState.DebugOn != 1) return;
  MessageBox(nullptr, text, "Debug", MB_ICONINFORMATION);
}
