// Detection of another running copy of a program, through a per-user lock file.
#pragma once

#include <string>

// The directory for the lock files: runtimeDir when given, else $XDG_RUNTIME_DIR, else
// /tmp/koplmate-<uid> (made with mode 0700). Empty when none is safe to use.
std::string InstanceLockDirectory(const std::string& runtimeDir);

// Takes the program's lock for the rest of this process's life on the first call; true
// when another live process holds it. False when the lock cannot be taken at all.
bool AnotherInstanceHolds(const std::string& lockDir, const std::string& programName);
