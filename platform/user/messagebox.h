// Message boxes: the further flags and results of the platform's message box.
#pragma once

#include "shared/dialogservices.h"

constexpr unsigned MB_ABORTRETRYIGNORE = 0x0002;
constexpr unsigned MB_RETRYCANCEL = 0x0005;
constexpr unsigned MB_DEFBUTTON1 = 0x0000;
constexpr unsigned MB_DEFBUTTON2 = 0x0100;
constexpr unsigned MB_DEFBUTTON3 = 0x0200;
constexpr unsigned MB_DEFMASK = 0x0F00;
constexpr unsigned MB_APPLMODAL = 0x0000;
constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr unsigned MB_TASKMODAL = 0x2000;

constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;

// The window class name that message boxes report.
constexpr const char* MessageBoxClass = "#32770";

// MessageBox and MessageBoxInLook (shared/dialogservices.h, user/customclasses.h):
// the box sizes itself to its text, which wraps at word boundaries; an owned box is centred
// over its owner and modal to it, an unowned one is centred on the screen and modal to the
// whole program. Escape gives Cancel where there is a Cancel button, OK in a box with OK
// alone, and does nothing in a Yes/No or Abort/Retry/Ignore box. A quit message posted
// while a box is up ends it with that same answer (No for Yes/No, Abort for
// Abort/Retry/Ignore). Without a QApplication the box cannot be shown and gives 0.
