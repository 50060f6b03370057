// What a program needs to know about BWCC.DLL: its entry points and the BorShade styles.
#pragma once

#include <cstdint>

#include "borstyles.h"
#include "shared/dialogservices.h"

// The two exports, taken by name with GetProcAddress after LoadLibrary("BWCC.DLL").
//
// BWCCMESSAGEBOX takes the arguments of MessageBox and gives its results (IDOK, IDCANCEL,
// IDYES, IDNO); the box is drawn in the Borland look.
using TBwccMessageBoxProc = int (*)(HWND owner, const char* text, const char* caption,
                                    unsigned flags);
// BWCCDEFDLGPROC is the window procedure of the classes BorDlg and BorDlgUp. Its first
// call for a window must be WM_INITDIALOG: it dresses the window (a main window or a
// dialog) in the Borland look and returns 1. Dressing twice does nothing more. Every
// other message returns 0, which leaves it to the window layer's default handling, and
// so does a handle that is not a window of this process.
using TBwccDefDlgProc = intptr_t (*)(HWND window, unsigned message, uintptr_t wParam,
                                     intptr_t lParam);

constexpr unsigned WM_INITDIALOG = 0x0110;

// The class names the library registers while it is loaded.
constexpr const char* BorDlgClass = "BorDlg";
constexpr const char* BorDlgUpClass = "BorDlgUp";
constexpr const char* BorShadeClass = "BorShade";
constexpr const char* BorBtnClass = "BorBtn";
constexpr const char* BorCheckClass = "BorCheck";
constexpr const char* BorRadioClass = "BorRadio";
