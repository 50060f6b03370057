// The shell's process-wide values.
#include "sync/shell/shellstate.h"

TShellState Shell;
