// The system menu of a top-level window, and what its entries allow.
#pragma once

#include "user/window.h"

struct TMenuHandle;
using HMENU = TMenuHandle*;

constexpr unsigned MF_BYCOMMAND = 0x0000;
constexpr unsigned MF_BYPOSITION = 0x0400;
constexpr unsigned SC_MOVE = 0xF010;

// The window's system menu: Restore, Move, Size, Minimize, Maximize and Close, those its
// style does not allow greyed. revert puts the full menu of its style back. nullptr for a child window.
HMENU GetSystemMenu(HWND window, bool revert);
// Removes an entry by command (or position) and takes away what it allows: without
// SC_SIZE the window keeps its size, without SC_MAXIMIZE or SC_MINIMIZE it loses that
// button, without SC_CLOSE its close button. False when there is no such entry.
bool RemoveMenu(HMENU menu, unsigned item, unsigned flags);
int GetMenuItemCount(HMENU menu);
// The command of the entry at position, or 0xFFFFFFFF.
unsigned GetMenuItemID(HMENU menu, int position);
