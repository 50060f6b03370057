// The name a file gets when it is compressed beside itself, and the character it loses.
#pragma once

#include <string>

struct TCompressedName {
  std::string Path;   // the source path with its name shortened
  char LostChar = 0;  // the character the name lost; 0 when nothing was lost
};

// The last character of the extension becomes '_'; an extension of fewer than three
// characters gets '_' appended, and a name without a dot gets "._". Only the last
// component of the path is looked at.
TCompressedName CompressedName(const std::string& path);
