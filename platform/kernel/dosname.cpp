// DOS names: which host names the DOS view shows, case folding, and 8.3 search patterns.
#include "kernel/dosname.h"
#include "shared/textcase.h"

#include "kernel/codepage.h"

#include "kernel/fileservices.h"

namespace {

// Decides which host names can be shown under DOS, converts names between the host's UTF-8 and the
// Windows code page, and compares names with each other and with search patterns. Listing,
// component and pattern checks share one byte filter, which lets the two wildcards through for
// patterns. The functions keep no state between calls.
bool IsForbidden(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '\\':
    case '/':
    case ':':
    case '*':
    case '?':
    case '"':
    case '<':
    case '>':
    case '|':
      return true;
    default:
      return false;
  }
}

bool HasOnlyAllowedBytes(std::string_view name, bool wildcards) {
  // Reading bytes as unsigned keeps those from 0x80 up above the control range, so non-ASCII names
  // pass the filter.
  for (unsigned char c : name) {
    if (wildcards && (c == '*' || c == '?')) continue;
    if (IsForbidden(c)) return false;
  }
  return true;
}

char FoldChar(char c) { return UpperAscii(c); }

void SplitAtLastDot(std::string_view name, std::string_view& base, std::string_view& ext) {
  size_t dot = name.rfind('.');
  // A name without a dot and one with a trailing dot both get an empty extension, while "A.B.C"
  // splits into "A.B" and "C".
  if (dot == std::string_view::npos) {
    base = name;
    ext = {};
    return;
  }
  base = name.substr(0, dot);
  ext = name.substr(dot + 1);
}

bool MatchesPart(std::string_view pattern, std::string_view part) {
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    char p = pattern[i];
    if (p == '*') return true;
    if (i >= part.size()) {
      if (p != '?') return false;
      continue;
    }
    if (p == '?') continue;
    if (FoldChar(p) != FoldChar(part[i])) return false;
  }
  return i >= part.size();
}

}  // namespace

bool IsListableName(std::string_view name) {
  if (name.empty() || name.size() > static_cast<size_t>(MaxNameLength)) return false;
  if (name.back() == '.') return false;
  return HasOnlyAllowedBytes(name, false);
}

bool DosNameDiffers(std::string_view hostName, std::string& dosName) {
  // Most names are plain ASCII, the same in both views: they cost one pass and nothing more.
  if (IsPlainAscii(hostName)) return false;
  // The conversion goes into a local string, so a failed one leaves the caller's dosName as it
  // was.
  std::string converted;
  if (!Utf8ToWindows(hostName, converted)) return false;
  dosName = std::move(converted);
  return true;
}

std::string DosNameOf(std::string_view hostName) {
  std::string dosName;
  if (DosNameDiffers(hostName, dosName)) return dosName;
  return std::string(hostName);
}

std::string HostNameOf(std::string_view dosName) {
  if (IsPlainAscii(dosName)) return std::string(dosName);
  // A UTF-8 name with characters Windows-1252 lacks is seen as its own bytes; a DOS name
  // that is such bytes is made under them again, so a copy keeps its source's name.
  std::string windows;
  if (IsValidUtf8(dosName) && !Utf8ToWindows(dosName, windows)) return std::string(dosName);
  return WindowsToUtf8(dosName);
}

bool IsValidComponent(std::string_view name) {
  if (name == "." || name == "..") return false;
  return IsListableName(name);
}

bool IsValidPattern(std::string_view pattern) {
  if (pattern.empty() || pattern.size() > static_cast<size_t>(MaxNameLength)) return false;
  return HasOnlyAllowedBytes(pattern, true);
}

std::string_view WithoutTrailingDots(std::string_view name) {
  // Stripping would empty these two names. A longer run such as "..." does become empty, which the
  // validity checks refuse.
  if (name == "." || name == "..") return name;
  while (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return name;
}

std::string FoldCase(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = FoldChar(c);
  return folded;
}

bool SameName(std::string_view a, std::string_view b) { return SameTextIgnoringCase(a, b); }

// Also folds the accented letters of Windows-1252, so the input must be in that code page and not
// UTF-8: 0xE9 becomes 0xC9. 0xF7 is the division sign and has no upper case, and 0xFF has its
// capital at 0x9F, outside the 0x20 offset.
std::string FoldLetters(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xE0 && byte != 0xF7 && byte != 0xFF) {
      c = static_cast<char>(byte - 0x20);
    } else if (byte == 0x9A || byte == 0x9C || byte == 0x9E) {
      c = static_cast<char>(byte - 0x10);
    } else if (byte == 0xFF) {
      c = static_cast<char>(0x9F);
    } else {
      c = FoldChar(c);
    }
  }
  return folded;
}

// Both halves must match, so "*.*" accepts a name without a dot, while "*" alone refuses "A.TXT"
// because its empty extension pattern leaves "TXT" over.
bool MatchesPattern(std::string_view pattern, std::string_view name) {
  std::string_view patternBase, patternExt, nameBase, nameExt;
  SplitAtLastDot(pattern, patternBase, patternExt);
  SplitAtLastDot(name, nameBase, nameExt);
  return MatchesPart(patternBase, nameBase) && MatchesPart(patternExt, nameExt);
}

bool HasProgramExtension(std::string_view name) {
  // Without this check the subtraction below would wrap for short names.
  if (name.size() < 4) return false;
  std::string ext = FoldCase(name.substr(name.size() - 4));
  return ext == ".EXE" || ext == ".COM" || ext == ".BAT";
}
