// The user's data and configuration folders, and writing a file below them whole or not at all.
#pragma once

#include <string>

// $XDG_DATA_HOME and $XDG_CONFIG_HOME, or their defaults below $HOME; empty when neither
// the variable nor HOME gives an absolute path.
std::string XdgDataHome();
std::string XdgConfigHome();

// Writes the file through a temporary file renamed over it, making the folders above it;
// false on failure, when the old file (if any) stays as it was.
bool WriteFileAtomically(const std::string& path, const std::string& content);
