// The wait-cursor convention and its variant for single file operations.
#include "sync/engine/waitcursor.h"

#include "sync/settings/options.h"
#include "sync/shell/programstate.h"

// Swaps the system cursor for the wait cursor and back. The replaced cursor is kept in one field
// of the caller's window, so each start needs its own end before the next start, or the kept
// cursor is overwritten.
void StartWaitCursor(TCursorFields& window) {
  window.WaitCursor = LoadCursor(nullptr, IDC_WAIT);
  window.SavedCursor = SetCursor(window.WaitCursor);
  Program.BusyCursor = 1;
}

void EndWaitCursor(TCursorFields& window) {
  SetCursor(window.SavedCursor);
  Program.BusyCursor = 0;
}

TFileOperationCursor::TFileOperationCursor(TCursorFields& window)
    : Window(window), CursorSet(Settings.Options.ConfirmEveryFile == 1) {
  Window.WaitCursor = LoadCursor(nullptr, IDC_WAIT);
  if (!CursorSet) return;
  Window.SavedCursor = SetCursor(Window.WaitCursor);
  Program.BusyCursor = 1;
}

TFileOperationCursor::~TFileOperationCursor() {
  // CursorSet was fixed at construction, so a later change of ConfirmEveryFile cannot unbalance
  // this.
  if (CursorSet) SetCursor(Window.SavedCursor);
  Program.BusyCursor = 0;
}
