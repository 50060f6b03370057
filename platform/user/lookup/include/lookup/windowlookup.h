// Top-level windows found by class or caption across this user's processes.
#pragma once

#include "shared/dialogservices.h"

class QWidget;

// Every top-level window of the window layer is registered by its class and caption, in a
// runtime directory only the user can reach, so that another process can find it.
void RegisterTopLevelWindow(QWidget* window, const char* className, const char* caption);
void UpdateTopLevelWindow(QWidget* window, const char* caption);
void UnregisterTopLevelWindow(QWidget* window);

// A null className or caption matches any. Finds windows of this process and of other
// processes of the same user; nullptr when there is none.
HWND FindWindow(const char* className, const char* caption);
bool IsIconic(HWND window);
// SW_SHOWNORMAL restores a minimised window; works on another process's window too.
bool ShowWindow(HWND window, int command);
bool BringWindowToTop(HWND window);
