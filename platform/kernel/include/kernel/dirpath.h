// CreateDirectoryPath: makes every missing directory along a full DOS path.
#pragma once

#include <cstdint>

// Cleared by CreateDirectoryPath when a directory cannot be made or entered; never set by it.
// The caller sets it to 1 before the call.
extern int16_t DirCreateOK;

// Creates the missing directories of path (such as c:\work\new\sub), from the deepest one
// that exists down to the last component, and leaves the current directory at the path on
// success, or at the last directory it could enter. On failure okFlag becomes 0; directories
// made before the failure stay. The installer passes its own flag.
void CreateDirectoryPath(const char* path, int16_t& okFlag = DirCreateOK);
