// The file through which a top-level window is announced to other processes.
#pragma once

#include <cstdint>
#include <string>

struct TWindowEntry {
  std::string ClassName;
  std::string Caption;
  int64_t Pid = 0;
  uint32_t Id = 0;       // unique among the windows of the process
  bool Iconic = false;
  std::string Socket;    // where the owning process takes requests
};

// "<pid>-<id>.win" in the runtime directory.
std::string WindowEntryPath(const std::string& directory, int64_t pid, uint32_t id);
// Written to a temporary file and renamed, so a reader never sees half an entry.
// False when the file could not be written.
bool WriteWindowEntry(const std::string& path, const TWindowEntry& entry);
// False for a missing, oversized or malformed file.
bool ReadWindowEntry(const std::string& path, TWindowEntry& entry);
