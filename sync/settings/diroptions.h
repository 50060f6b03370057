// OPTIONS.UPD: the per-directory options that travel with a Dir1.
#pragma once

#include <string>

// The path of Dir1's option file: A: gives A:OPTIONS.UPD, C:\WORK gives C:\WORK\OPTIONS.UPD.
std::string DirOptionsPath(const char* dir1);

// Puts Dir1's OPTIONS.UPD values (or the directory defaults) into the record.
void LoadDirOptions();
// Writes the thirteen per-directory values into Dir1's OPTIONS.UPD, after a notice.
void SaveDirOptions();
