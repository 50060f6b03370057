// The message queue on Qt's event loop: peek, get, dispatch, quit, keyboard routing.
//
// How messages map onto Qt: Qt delivers its own events (input, painting, timers, posted
// messages) itself. PeekMessage with PM_REMOVE lets Qt deliver one batch of waiting events
// and reports it as one message, WM_NULL, already dispatched, so TranslateMessage and
// DispatchMessage have nothing left to do with it; when nothing was waiting it gives
// false. A quit posted with PostQuitMessage is reported as WM_QUIT, with the exit code in
// wParam, before any other work. PM_NOREMOVE only reports a posted quit.
//
// Keyboard input is offered as WM_KEYDOWN (WM_SYSKEYDOWN with Alt) and, for keys that
// type a character, WM_CHAR, at the moment Qt delivers it: in a modal run to the modal
// dialog's IsDialogMessage, otherwise to the message filter (the application's
// ProcessAppMsg), or without a filter to IsDialogMessage of the dialog that has the
// focus. What they handle does not reach the control.
#pragma once

#include <cstdint>
#include <functional>

#include "user/window.h"

struct MSG {
  HWND hwnd = nullptr;
  unsigned message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
};

bool PeekMessage(MSG* msg, HWND window, unsigned filterMin, unsigned filterMax, unsigned remove);
// Waits until there is a message; false when it is WM_QUIT.
bool GetMessage(MSG* msg, HWND window, unsigned filterMin, unsigned filterMax);
bool TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);
void PostQuitMessage(int exitCode);

// Takes every waiting message until the queue is empty. Stops at a posted quit message,
// which it takes and reports with its exit code.
struct TPumpResult {
  bool QuitReceived = false;
  int ExitCode = 0;
};
TPumpResult PumpWaitingMessages();

// The application's hook for keyboard messages outside modal runs; true means handled.
// Gives the previous filter.
using TMessageFilter = std::function<bool(MSG& msg)>;
TMessageFilter SetMessageFilter(TMessageFilter filter);

// State of a key at the current keyboard message: negative when down.
int16_t GetKeyState(int virtualKey);

// SIGTERM, SIGINT and SIGHUP post the quit message (exit code 0) from then on. Needs the
// QApplication; installing twice does nothing more.
void InstallQuitSignals();
