// Dialogs from templates: creation, modal runs, ending and the dialog keyboard.
#pragma once

#include "user/dialogkeys.h"
#include "user/window.h"

struct TDialogTemplate;

// The message a dialog's procedure and target receive once its controls exist and before
// it is shown; the place where a dialog fills its controls.
namespace UserMessage {
constexpr unsigned InitDialog = 0x0110;
}

// Builds a dialog and its controls from a template, hidden, owned by owner (nullptr: a
// top-level window of its own). Sizes and positions are dialog units of the template's
// font; an owned dialog is placed relative to its owner, an unowned one on the screen.
// The dialog class the template names dresses it when a library registered that class.
// Then the procedure and the target receive InitDialog, and a template with WS_VISIBLE
// is shown as a modeless dialog. Gives nullptr when there is no QApplication.
HWND CreateDialogFromTemplate(const TDialogTemplate& dialog, HWND owner,
                              TMessageTarget* target = nullptr, WNDPROC procedure = nullptr);
// The same by template name; nullptr when no registered resource module has it.
HWND CreateDialogByName(const char* templateName, HWND owner, TMessageTarget* target = nullptr,
                        WNDPROC procedure = nullptr);

// Shows a modeless dialog and gives it the keyboard focus. A dialog that HideModeless took
// off the screen comes back at the place it was built at.
void ShowModeless(HWND dialog);
// Takes a modeless dialog off the screen so that ShowModeless can bring it back without
// building it again: to everyone but its owner it is gone as if destroyed (the window
// lookup no longer finds it, IsWindowVisible is false), while its controls keep their
// state. The display sees it go when the program next lets messages through or brings up
// another window; brought back before that, it never leaves the display.
void HideModeless(HWND dialog);
// Shows the dialog modal to its owner (or to the whole program when it has none) and runs a
// nested event loop until EndDialog; gives EndDialog's result, -1 when dialog is not a
// dialog or is destroyed while it runs. A posted quit message ends every modal run.
int RunModalDialog(HWND dialog);
// Ends a modal run with result (the dialog is hidden; its creator destroys it). For a
// modeless dialog it only hides it. False when dialog is not a dialog.
bool EndDialog(HWND dialog, int result);
bool IsModalRunning(HWND dialog);

// What the dialog was built from, for scripts and transcripts.
const char* GetDialogTemplateName(HWND dialog);
TLook GetDialogLook(HWND dialog);
// The result a modal run ends with when a quit message is posted during it (IDCANCEL
// unless set).
void SetQuitResult(HWND dialog, int result);

// Builds the empty dialog window that message boxes and dialogs share; for message boxes.
HWND CreateEmptyDialog(HWND owner, const char* caption, const char* className);
// Dresses a dialog with the dresser registered for className; false when none is.
bool DressDialog(HWND dialog, const char* className);
