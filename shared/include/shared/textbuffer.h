// TTextBuffer: a text builder of fixed capacity in which messages, paths and commands are put together.
#pragma once

#include <cstdint>

#include "shared/shortstring.h"

// The buffer never grows: whatever does not fit is cut off silently. Every append ends in
// Append, reached through the virtual table, so a derived class that replaces Append changes
// the behaviour of all of them.
class TTextBuffer {
 public:
  // Init: a block of capacity + 1 bytes holding an empty text.
  explicit TTextBuffer(uint16_t capacity);
  TTextBuffer(const TTextBuffer&) = delete;
  TTextBuffer& operator=(const TTextBuffer&) = delete;

  // The virtual operations, in the order of their slots.
  virtual ~TTextBuffer();
  virtual void Append(const char* text);
  virtual void AppendStr(const TShortString& s);
  virtual void AppendBuffer(const TTextBuffer& other);
  virtual void AppendInt(int16_t value, int16_t width);
  // Sizes and byte totals are 64-bit throughout the programs, so the long form is too.
  virtual void AppendLong(int64_t value, int16_t width);
  virtual void AppendReal(double value, int16_t width, int16_t decimals);
  virtual void AppendHexByte(uint8_t b);
  virtual void AppendHexWord(uint16_t w);
  virtual void Clear();
  virtual uint16_t Length() const;
  virtual void AppendNewLine();
  virtual const char* Text() const;

  // Writes the two upper-case hexadecimal digits of b and a zero into dest; returns dest.
  static char* HexByte(uint8_t b, char* dest);

  uint16_t Capacity() const { return capacity; }

 private:
  void AppendJustified(const char* digits, int16_t width);

  char* buffer;
  uint16_t capacity;
};
