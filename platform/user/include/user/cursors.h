// Cursors: the platform's stock cursors and the current cursor of the program.
#pragma once

#include "shared/dialogservices.h"

struct TCursorHandle;
using HCURSOR = TCursorHandle*;

// A stock cursor's number, as LoadCursor takes it with no instance.
struct TCursorId {
  unsigned Value;
};
constexpr TCursorId IDC_ARROW{32512};
constexpr TCursorId IDC_IBEAM{32513};
constexpr TCursorId IDC_WAIT{32514};
constexpr TCursorId IDC_CROSS{32515};

// The stock cursor; nullptr for an instance's own cursors, which the programs do not have.
HCURSOR LoadCursor(const void* instance, TCursorId id);
// Makes cursor the program's current cursor and gives the one it replaces (the arrow at
// first); nullptr stands for the arrow. It shows over the program's windows, except over
// those in a modal run (message boxes, modal dialogs), which wait for the person and show
// the arrow. The cursor stays until the next SetCursor; the default handling of
// WM_SETCURSOR leaves it alone.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The cursor a person sees over the window (its top-level window); nullptr for a handle
// that is not a window of this process.
HCURSOR CursorOver(HWND window);
