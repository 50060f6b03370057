// The system as the DDE library sees it.
#include "ddeml/ddesystem.h"

#include <cstdlib>

TDdeSystem DdeSystem;

namespace {

bool IsSet(const char* variable) {
  const char* value = getenv(variable);
  return value != nullptr && *value != '\0';
}

}  // namespace

bool DesktopPresent() {
  switch (DdeSystem.Desktop) {
    case TDesktopPresence::Present: return true;
    case TDesktopPresence::Absent: return false;
    default: return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY");
  }
}
