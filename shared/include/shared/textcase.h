// Letter case as both programs and their platform see it: only A to Z have a case.
#pragma once

#include <string_view>

inline char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal but for the case of the letters A to Z.
inline bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Turns a zero-terminated text into upper or lower case in place.
inline void UpperInPlace(char* text) {
  for (; *text != '\0'; ++text) *text = UpperAscii(*text);
}
inline void LowerInPlace(char* text) {
  for (; *text != '\0'; ++text) *text = LowerAscii(*text);
}
