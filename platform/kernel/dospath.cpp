// DOS path texts: drive letter, colon, backslashes and 8.3 components.
#include "kernel/dospath.h"
#include "shared/textcase.h"

#include <cstring>

#include "kernel/dosname.h"

namespace {

// Splits DOS path text into a drive, an absolute flag and steps, applies such steps to a
// directory, and writes a drive and components back as text. Splitting checks each step but leaves
// "." and ".." in place; they take effect only in ApplySteps, which needs the starting directory.
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }


TDosError AddStep(std::string_view step, bool last, PathKind kind, TPathParts& parts) {
  if (step == "." || step == "..") {
    parts.Steps.emplace_back(step);
    return DosError::None;
  }
  std::string_view name = WithoutTrailingDots(step);
  // Wildcards are accepted only in the last step of a pattern path; the steps before it must be
  // plain names.
  bool valid = last && kind == PathKind::Pattern ? IsValidPattern(name) : IsValidComponent(name);
  if (!valid) return DosError::PathNotFound;
  parts.Steps.emplace_back(name);
  return DosError::None;
}

}  // namespace

TDosError SplitDosPath(const char* text, PathKind kind, TPathParts& parts) {
  parts = TPathParts{};
  if (text == nullptr || *text == '\0') return DosError::PathNotFound;
  // Reading stops one byte past the limit, enough to tell a text that is too long from one that
  // just fits.
  size_t length = strnlen(text, MaxLayerPathLength + 1);
  if (length > static_cast<size_t>(MaxLayerPathLength)) return DosError::PathNotFound;
  std::string_view rest(text, length);
  if (rest.size() >= 2 && rest[1] == ':') {
    if (!IsDriveLetter(rest[0])) return DosError::InvalidDrive;
    parts.Drive = UpperAscii(rest[0]);
    rest.remove_prefix(2);
  }
  if (!rest.empty() && IsSeparator(rest.front())) {
    parts.Absolute = true;
    rest.remove_prefix(1);
  }
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    // An empty step means two separators in a row, which is refused.
    if (end == 0) return DosError::PathNotFound;
    // One trailing separator still leaves the step before it the last: in "A\B\" the step B ends
    // at 1 of 2 remaining characters.
    bool last = end + 1 >= rest.size();
    if (TDosError error = AddStep(rest.substr(0, end), last, kind, parts)) return error;
    rest.remove_prefix(end < rest.size() ? end + 1 : end);
  }
  return DosError::None;
}

std::vector<std::string> ApplySteps(const std::vector<std::string>& directory,
                                    const std::vector<std::string>& steps) {
  std::vector<std::string> result = directory;
  for (const std::string& step : steps) {
    if (step == ".") continue;
    if (step == "..") {
      // Going up from the root stays at the root.
      if (!result.empty()) result.pop_back();
      continue;
    }
    result.push_back(step);
  }
  return result;
}

std::string DosPathText(char drive, const std::vector<std::string>& components) {
  std::string text{drive, ':', '\\'};
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) text += '\\';
    text += components[i];
  }
  return text;
}
