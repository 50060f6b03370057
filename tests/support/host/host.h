// What tests and benchmarks ask of the host they run on: the memory their process holds,
// and where a program of PATH is.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

// The resident set of this process in kilobytes (VmRSS), -1 when the host does not say.
inline long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return atol(line.c_str() + 6);
  }
  return -1;
}

// The first executable of that name in the folders of PATH, "" when there is none.
inline std::string OnPath(const char* program) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}
