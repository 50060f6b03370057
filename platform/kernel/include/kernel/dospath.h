// DOS path texts: drive letter, colon, backslashes and 8.3 components.
#pragma once

#include <string>
#include <vector>

#include "kernel/fileservices.h"

enum class PathKind { Name, Pattern };

// The longest DOS path the layer takes or gives: what the 16-bit file structures hold (a
// 128-byte path buffer). The programs keep their own, shorter limit (MaxPathLength).
constexpr int MaxLayerPathLength = 127;

// A path as written: an optional drive, whether it starts at the root, and its steps.
struct TPathParts {
  char Drive = 0;  // 'A' to 'Z'; 0 when the text names none
  bool Absolute = false;
  std::vector<std::string> Steps;  // names without final dots, and "." and ".."
};

// Splits a path text. PathNotFound for an empty or too long text, an empty step, a name
// over 12 bytes or with a forbidden character. With PathKind::Pattern the last step may
// hold * and ?. A backslash at the end is allowed and names the same path.
TDosError SplitDosPath(const char* text, PathKind kind, TPathParts& parts);

// The steps applied to a directory (components from the root): "." stays, ".." goes up
// but never above the root.
std::vector<std::string> ApplySteps(const std::vector<std::string>& directory,
                                    const std::vector<std::string>& steps);

// "X:\A\B" for a drive letter and components.
std::string DosPathText(char drive, const std::vector<std::string>& components);
