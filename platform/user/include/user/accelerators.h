// Accelerator tables from the resources, turning keys into commands.
#pragma once

#include "user/messagequeue.h"

struct TAcceleratorTable;
using HACCEL = const TAcceleratorTable*;

// The table of that name from the registered resource modules, or nullptr.
HACCEL LoadAccelerators(const void* instance, const char* tableName);
// When msg is a key that the table holds, sends WM_COMMAND with the entry's command (high
// word 1, as from an accelerator) to window and gives true. Entries with FVIRTKEY match
// the key of WM_KEYDOWN or WM_SYSKEYDOWN with exactly the entry's Shift, Ctrl and Alt;
// the others match the character of WM_CHAR.
bool TranslateAccelerator(HWND window, HACCEL table, MSG* msg);
