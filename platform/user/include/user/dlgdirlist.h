// Directory list boxes: a list box filled with a directory's entries and the drives.
#pragma once

#include <cstdint>

#include "user/window.h"

constexpr unsigned DDL_READWRITE = 0x0000;
constexpr unsigned DDL_READONLY = 0x0001;
constexpr unsigned DDL_HIDDEN = 0x0002;
constexpr unsigned DDL_SYSTEM = 0x0004;
constexpr unsigned DDL_DIRECTORY = 0x0010;
constexpr unsigned DDL_ARCHIVE = 0x0020;
constexpr unsigned DDL_DRIVES = 0x4000;
constexpr unsigned DDL_EXCLUSIVE = 0x8000;

// Fills list box listId of dialog from the directory and pattern of pathSpec ("*.*", or a
// path ending in a pattern, which becomes the current directory first) through the file
// services: a file name for each matching file (unless DDL_EXCLUSIVE), [name] for each
// subdirectory (DDL_DIRECTORY; hidden and system ones are never listed), [..] for the
// parent when the directory is not a drive's root, and [-x-] for each mapped drive
// (DDL_DRIVES). The current directory's path, in lower case, goes into control staticId
// (none when it is 0). Gives false, and changes nothing, when the path cannot be entered.
bool DlgDirList(HWND dialog, const char* pathSpec, int listId, int staticId, unsigned flags);
