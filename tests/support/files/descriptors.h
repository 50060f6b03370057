// The number of file descriptors the test process has open, for checks that a run leaves
// none behind.
#pragma once

#include <dirent.h>

// -1 when /proc/self/fd cannot be read.
inline int OpenDescriptors() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(dir);
  return count - 1;  // the listing's own
}
