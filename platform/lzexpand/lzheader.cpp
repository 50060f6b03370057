// The header of an LZ (SZDD) file: reading and writing its fourteen bytes.
#include "lzexpand/lzcodec.h"

#include <cstring>

// Turns raw header bytes into a TLzHeader and back; both functions use one layout: magic, mode at
// byte 8, lost character at 9, length at 10 to 13.
TLzFileKind ParseLzHeader(const uint8_t* data, size_t size, TLzHeader& header) {
  if (size < Lz::HeaderSize || std::memcmp(data, Lz::Magic, sizeof Lz::Magic) != 0)
    return TLzFileKind::NotCompressed;
  header.Mode = data[8];
  header.LostChar = data[9];
  // The low byte comes first: 00 01 00 00 gives 256.
  header.Length = uint32_t(data[10]) | uint32_t(data[11]) << 8 | uint32_t(data[12]) << 16 |
                  uint32_t(data[13]) << 24;
  if (header.Mode != Lz::ModeA) return TLzFileKind::UnknownMode;
  return TLzFileKind::Compressed;
}

void FormatLzHeader(const TLzHeader& header, uint8_t* out) {
  std::memcpy(out, Lz::Magic, sizeof Lz::Magic);
  out[8] = header.Mode;
  out[9] = header.LostChar;
  for (int i = 0; i < 4; ++i) out[10 + i] = uint8_t(header.Length >> (8 * i));
}
