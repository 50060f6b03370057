// Window handles, window records and the messages every window of the layer answers.
#pragma once

#include <cstdint>

#include "user/messagetypes.h"
#include "shared/dialogservices.h"

class QWidget;

// A local window's handle is its QWidget pointer. Handles of other processes' windows
// are odd values owned by the window lookup; WidgetOf gives nullptr for them, and for
// any handle whose widget has been destroyed.
HWND HwndOf(QWidget* widget);
QWidget* WidgetOf(HWND window);
bool IsWindow(HWND window);

// Makes the layer know a widget as a window: its control number, class name and style.
// Widgets the layer builds are known already; others become known through HwndOf.
void SetWindowRecord(QWidget* widget, int id, const char* className, uint32_t style);
void SetMessageTarget(HWND window, TMessageTarget* target);
TMessageTarget* MessageTargetOf(HWND window);
// The window class's procedure: it receives what the target leaves to the default
// handling, before the layer's own; a non-zero result counts as handled.
void SetWindowProcedure(HWND window, WNDPROC procedure);

int GetDlgCtrlID(HWND control);
uint32_t GetWindowStyle(HWND window);
// The class name as the template or the creator gave it ("BUTTON", "KOPLMATE", "BorDlg").
const char* GetWindowClassName(HWND window);
HWND GetParent(HWND window);

// Sends a message to the window's procedure and target, then to the default handling of
// its kind (the control messages of edits, list boxes, combo boxes and buttons, the text
// of any window). A message to a handle that is not a window does nothing and gives 0.
LRESULT SendMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
// The default handling: the window class's procedure, then the layer's own handling.
LRESULT DefWindowProc(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);
// The top-level window the window belongs to (GA_ROOT; the only kind there is).
constexpr unsigned GA_ROOT = 2;
HWND GetAncestor(HWND window, unsigned flags);
// Queues the message; it is delivered through Qt's queue, like any other event.
bool PostMessage(HWND window, unsigned message, WPARAM wParam, LPARAM lParam);

// The control with that number among the dialog's children, or nullptr.
HWND GetDlgItem(HWND dialog, int id);
LRESULT SendDlgItemMessage(HWND dialog, int id, unsigned message, WPARAM wParam, LPARAM lParam);

// Texts cross as 8-bit Windows-1252 text. GetWindowText copies at most size - 1 bytes and
// a terminating zero, and gives the count copied (0 for a missing window or size 0).
bool SetWindowText(HWND window, const char* text);
int GetWindowText(HWND window, char* buffer, int size);
int GetWindowTextLength(HWND window);
bool SetDlgItemText(HWND dialog, int id, const char* text);
int GetDlgItemText(HWND dialog, int id, char* buffer, int size);

// Gives the previous state: true when the window was disabled before.
bool EnableWindow(HWND window, bool enable);
bool IsWindowEnabled(HWND window);
bool IsWindowVisible(HWND window);
// Sends WM_DESTROY to the window's target and deletes the widget with its children.
bool DestroyWindow(HWND window);
