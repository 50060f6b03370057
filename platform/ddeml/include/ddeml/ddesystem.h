// What the DDE library sees of the system: whether a desktop is there, the processor mode,
// and the failures the platform can be set to give.
#pragma once

// One instance for the process; DdeSystem = {} puts all of it back to what the host gives.
enum class TDesktopPresence { FromEnvironment, Present, Absent };
struct TDdeSystem {
  // FromEnvironment: a desktop is there when DISPLAY or WAYLAND_DISPLAY is set.
  TDesktopPresence Desktop = TDesktopPresence::FromEnvironment;
  bool ProtectedMode = true;
  bool ProcInstancesFail = false;
  bool InitializeFails = false;
  bool StringHandlesFail = false;
};
extern TDdeSystem DdeSystem;

bool DesktopPresent();
