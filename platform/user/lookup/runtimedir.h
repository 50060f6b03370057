// The per-user runtime directory in which top-level windows are announced.
#pragma once

#include <string>

// $XDG_RUNTIME_DIR/koplmate/windows, or /tmp/koplmate-<uid>/windows when that variable
// does not name an existing absolute directory. Missing directories are made with mode
// 0700. Empty when a directory on the way is a symbolic link, not a directory, owned by
// another user or open to group or others: then nothing is announced or looked up there.
std::string WindowRuntimeDirectory();
