// The dialog keyboard and the keyboard focus of dialogs.
#pragma once

#include "user/window.h"

struct MSG;

// The keyboard focus, and moving it; SetFocus gives the control that had it.
HWND GetFocus();
HWND SetFocus(HWND window);
// The next (or previous) control with WS_TABSTOP after control, wrapping; the next one in
// control's group for GetNextDlgGroupItem. Disabled and hidden controls are passed over.
HWND GetNextDlgTabItem(HWND dialog, HWND control, bool previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, bool previous);

// The dialog keyboard: Tab and Shift+Tab between tab stops, arrow keys within a group
// (an automatic radio button reached so is checked), Enter for the focused push button
// or the default one (IDOK when there is none), Escape for IDCANCEL, Alt+letter and, on
// buttons, the plain letter for mnemonics. True when the message was the dialog's.
bool IsDialogMessage(HWND dialog, MSG* msg);
