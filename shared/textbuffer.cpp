// TTextBuffer: bounded concatenation into one block obtained at construction.
#include "shared/textbuffer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <memory>

// Builds a zero-terminated text in one heap block. Decimal numbers are formatted locally, padded
// by AppendJustified and passed through AppendStr to Append, which alone adds characters. No
// length is stored; it is found by scanning for the zero, so every change must keep the
// terminator.
TTextBuffer::TTextBuffer(uint16_t capacity)
    : buffer(new char[static_cast<size_t>(capacity) + 1]), capacity(capacity) {
  buffer[0] = '\0';
}

TTextBuffer::~TTextBuffer() { delete[] buffer; }

void TTextBuffer::Append(const char* text) {
  size_t length = strlen(buffer);
  // Room leaves out the terminator's byte: with capacity 5 holding "abc", appending "defg" copies
  // "de" and puts the zero at index 5.
  size_t room = capacity - length;
  if (room == 0 || text == nullptr) return;
  size_t count = strnlen(text, room);
  memcpy(buffer + length, text, count);
  buffer[length + count] = '\0';
}

void TTextBuffer::AppendStr(const TShortString& s) {
  // The block is taken from the heap and released within the call.
  auto block = std::make_unique<char[]>(256);
  // A zero byte inside s ends the text early, because Append stops at the first zero.
  memcpy(block.get(), s.Chars, s.Length);
  block[s.Length] = '\0';
  Append(block.get());
}

void TTextBuffer::AppendBuffer(const TTextBuffer& other) { Append(other.Text()); }

void TTextBuffer::AppendInt(int16_t value, int16_t width) {
  char digits[8];
  snprintf(digits, sizeof digits, "%d", value);
  AppendJustified(digits, width);
}

void TTextBuffer::AppendLong(int64_t value, int16_t width) {
  char digits[24];
  snprintf(digits, sizeof digits, "%" PRId64, value);
  AppendJustified(digits, width);
}

void TTextBuffer::AppendReal(double value, int16_t width, int16_t decimals) {
  char digits[400];
  if (decimals >= 0) {
    snprintf(digits, sizeof digits, "%.*f", static_cast<int>(decimals), value);
  } else {
    snprintf(digits, sizeof digits, "%.10E", value);
  }
  // Cuts the digits to 255 characters, the most AppendJustified can copy into its field; a shorter
  // number is unaffected.
  digits[255] = '\0';
  AppendJustified(digits, width);
}

void TTextBuffer::AppendHexByte(uint8_t b) {
  char digits[3];
  Append(HexByte(b, digits));
}

void TTextBuffer::AppendHexWord(uint16_t w) {
  // High byte first, so 0x1A2F gives "1A2F".
  AppendHexByte(static_cast<uint8_t>(w >> 8));
  AppendHexByte(static_cast<uint8_t>(w & 0xFF));
}

void TTextBuffer::Clear() { buffer[0] = '\0'; }

uint16_t TTextBuffer::Length() const { return static_cast<uint16_t>(strlen(buffer)); }

void TTextBuffer::AppendNewLine() { AppendStr(TShortString("\r\n", 2)); }

const char* TTextBuffer::Text() const { return buffer; }

char* TTextBuffer::HexByte(uint8_t b, char* dest) {
  static const char digits[] = "0123456789ABCDEF";
  dest[0] = digits[b >> 4];
  dest[1] = digits[b & 0x0F];
  dest[2] = '\0';
  return dest;
}

// Right-justifies the number in a field of width characters and hands it to AppendStr.
void TTextBuffer::AppendJustified(const char* digits, int16_t width) {
  TShortString field;
  int length = static_cast<int>(strlen(digits));
  // A width no larger than the number adds no padding and never cuts it: "1234" gets four spaces
  // at width 8, none at 0.
  int pad = width > length ? width - length : 0;
  if (pad + length > 255) pad = 255 - length;
  memset(field.Chars, ' ', pad);
  memcpy(field.Chars + pad, digits, length);
  field.Length = static_cast<uint8_t>(pad + length);
  AppendStr(field);
}
