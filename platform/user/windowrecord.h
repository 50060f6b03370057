// What the layer keeps about each of its windows; private to platform/user.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "user/messagetypes.h"

class QWidget;

struct TWindowRecord {
  int Id = -1;
  std::string ClassName;
  uint32_t Style = 0;
  TMessageTarget* Target = nullptr;
  WNDPROC Procedure = nullptr;
  QString Text;         // the text as set, mnemonic marks included
  uint64_t Order = 0;   // creation order: tab order and radio groups follow it
};

TWindowRecord* RecordOf(QWidget* widget);
TWindowRecord& EnsureRecord(QWidget* widget);
// The known child windows of a dialog, in creation order.
std::vector<QWidget*> ChildWindowsOf(QWidget* dialog);
// The controls of the group that control belongs to: from the nearest control with
// WS_GROUP at or before it up to the next one.
std::vector<QWidget*> GroupOf(QWidget* control);
// WM_COMMAND with the control's number and the code, sent to the control's dialog.
void NotifyParent(QWidget* control, unsigned code);

// Default handling of the kinds (controls.cpp, dialogs.cpp).
bool ControlMessage(QWidget* control, unsigned message, WPARAM wParam, LPARAM lParam,
                    LRESULT& result);
bool DialogDefaultMessage(QWidget* dialog, unsigned message, WPARAM wParam, LPARAM lParam,
                          LRESULT& result);
void SetControlText(QWidget* control, TWindowRecord& record, const QString& text);
QString ControlText(QWidget* control, const TWindowRecord& record);

// How SendMessage reaches the default handling above: the controls and the dialogs name
// their handlers to the window layer when the program starts. Until they have, a window's
// text is the one in its record and no other message has a default handling.
using TKindMessage = bool (*)(QWidget* window, unsigned message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result);
struct TControlHandlers {
  TKindMessage Message = nullptr;
  void (*SetText)(QWidget* control, TWindowRecord& record, const QString& text) = nullptr;
  QString (*Text)(QWidget* control, const TWindowRecord& record) = nullptr;
};
void SetControlHandlers(const TControlHandlers& handlers);
void SetDialogHandler(TKindMessage handler);

// The registration of top-level windows with the window lookup (toplevel.cpp).
void NoteTopLevelShown(QWidget* window, const char* className, const QString& caption);
void NoteTopLevelCaption(QWidget* window, const QString& caption);
void NoteTopLevelGone(QWidget* window);

// A top-level window hidden while the program goes on without letting messages through is
// hidden for the program at once (IsWindowVisible is false) but leaves the display only
// when the program next lets messages through or brings up another window; shown again
// before that, as a run's status window is for its next directory, it never leaves it
// (leavingwindows.cpp).
void HideAtNextWait(QWidget* window);
// True when the window was waiting to leave the display: it stays on it now.
bool KeepOnDisplay(QWidget* window);
bool LeavingDisplay(const QWidget* window);
void LetHiddenWindowsLeave();

// What the dialogs take of the dialog keyboard (dialogkeys.cpp): giving a control the
// focus (an edit's text selected), a dialog's first tab stop, and the WM_COMMAND of a
// button number as a click of that button sends it.
void FocusControl(QWidget* control);
QWidget* FirstTabStop(QWidget* dialog);
void SendCommand(QWidget* dialog, int id);

// A modal run (dialogs.cpp); the one that reports the box it shows to the user agent.
struct TShownWindow;
int RunModalDialogAs(HWND dialog, const TShownWindow* box);

// The modal loops that run, as the message queue keeps them (messagequeue.cpp). A modal
// window enters its loop before it runs it and leaves it after, however it ended.
class TModalLoop {
 public:
  virtual ~TModalLoop() = default;
  // False once the loop was told to end, though it has not returned yet.
  virtual bool LoopRunning() const = 0;
  // A quit message was posted: the loop ends with the window's quit result.
  virtual void EndForQuit() = 0;
};
void EnterModalLoop(QWidget* window, TModalLoop* loop);
// Takes every entry of window out, and every entry whose window is gone.
void LeaveModalLoop(QWidget* window);
// True while a modal run of another window disables the window, as the platform's modal
// dialogs disable their owners: an owned run its owner and the owner's owners, an unowned
// run every window but itself and the windows it owns.
bool DisabledByModalRun(QWidget* window);
// The dialog keyboard the queue offers keyboard messages to (IsDialogMessage); the dialog
// keyboard names itself when the program starts. Without one no message is the dialog's.
struct MSG;
using TDialogKeyboard = bool (*)(HWND dialog, MSG* msg);
void SetDialogKeyboard(TDialogKeyboard keyboard);
// Makes sure Qt's input reaches the message filter and the dialog keyboard (messagequeue.cpp).
void EnsureKeyboardRouting();
bool QuitPending();
