// The length-prefixed string of at most 255 characters that most text work is done in.
#pragma once

#include <cstdint>
#include <cstring>

struct TShortString {
  uint8_t Length = 0;
  char Chars[255] = {};

  TShortString() = default;
  // Takes at most 255 characters of a zero-terminated text.
  explicit TShortString(const char* text) {
    size_t length = text ? strnlen(text, sizeof Chars) : 0;
    Length = static_cast<uint8_t>(length);
    memcpy(Chars, text, length);
  }
  // Takes exactly count bytes (at most 255), zero bytes included.
  TShortString(const char* bytes, size_t count) {
    Length = static_cast<uint8_t>(count < sizeof Chars ? count : sizeof Chars);
    memcpy(Chars, bytes, Length);
  }
};
