// Accelerator look-up over the tables the resource compiler emits.
#include "user/accelerators.h"

#include "user/resourcetypes.h"
#include "user/windefs.h"

namespace {

// Turns key messages into WM_COMMAND by trying a table's entries in order until one matches.
// Virtual-key entries also compare Shift, Ctrl and Alt with GetKeyState, since the message's
// wParam holds only the key.
bool ModifiersMatch(unsigned flags) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool control = GetKeyState(VK_CONTROL) < 0;
  bool alt = GetKeyState(VK_MENU) < 0;
  return shift == ((flags & FSHIFT) != 0) && control == ((flags & FCONTROL) != 0) &&
         alt == ((flags & FALT) != 0);
}

bool Matches(const TAcceleratorEntry& entry, const MSG& msg) {
  if (entry.Flags & FVIRTKEY) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    return msg.wParam == entry.Key && ModifiersMatch(entry.Flags);
  }
  // Modifier flags are ignored here: Shift already shows in the character, so an entry for 'A'
  // does not match 'a'.
  return msg.message == WM_CHAR && msg.wParam == entry.Key;
}

}  // namespace

HACCEL LoadAccelerators(const void* instance, const char* tableName) {
  (void)instance;
  return tableName ? FindAcceleratorTable(tableName) : nullptr;
}

bool TranslateAccelerator(HWND window, HACCEL table, MSG* msg) {
  if (!table || !msg || !IsWindow(window)) return false;
  for (int i = 0; i < table->EntryCount; ++i) {
    const TAcceleratorEntry& entry = table->Entries[i];
    if (!Matches(entry, *msg)) continue;
    // Sent, not posted: the command has been handled before true is returned.
    SendMessage(window, WM_COMMAND, MakeWParam(entry.Command, 1), 0);
    return true;
  }
  return false;
}
