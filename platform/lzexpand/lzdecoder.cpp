// The LZ (SZDD) window decoder, and expanding a whole buffer.
#include "lzexpand/lzcodec.h"

#include <algorithm>
#include <cstring>

namespace {
// The window size is a power of two, so an AND with this mask wraps a position: 4095 + 1 becomes
// 0.
constexpr uint32_t WindowMask = Lz::WindowSize - 1;
}  // namespace

TLzDecoder::TLzDecoder(uint32_t length) : Left(length) {
  // A match may point at window positions no output has reached yet; those must read as spaces, as
  // the encoder assumes.
  std::memset(Window, ' ', sizeof Window);
}

// One whole group of eight items, for when input, output and the stated length all have
// room for the largest group, so no item needs a check.
void TLzDecoder::FastGroup(const uint8_t*& in, uint8_t*& out) {
  unsigned flags = *in++;
  uint32_t produced = 0;
  for (int item = 0; item < 8; ++item, flags >>= 1) {
    if (flags & 1) {
      uint8_t c = *in++;
      Window[WritePos] = c;
      WritePos = (WritePos + 1) & WindowMask;
      *out++ = c;
      ++produced;
      continue;
    }
    // The position's low eight bits come first, its high four in the top of the second byte: F0 F2
    // (hex) gives position 4080 and length 5.
    uint32_t pos = in[0] | (uint32_t(in[1] & 0xF0) << 4);
    uint32_t length = (in[1] & 0x0F) + Lz::MinMatch;
    in += 2;
    // Copying must go byte by byte, since a match may read what it has just written: at distance 1
    // it repeats one byte.
    for (uint32_t k = 0; k < length; ++k) {
      uint8_t c = Window[pos];
      Window[WritePos] = c;
      pos = (pos + 1) & WindowMask;
      WritePos = (WritePos + 1) & WindowMask;
      *out++ = c;
    }
    produced += length;
  }
  // This cannot wrap below zero: a group yields at most 144 bytes, and Decode checks that Left has
  // as many.
  Left -= produced;
}

TLzDecodeResult TLzDecoder::Decode(const uint8_t* in, size_t inSize, size_t& inUsed,
                                   uint8_t* out, size_t outSize, size_t& outUsed) {
  const uint8_t* ip = in;
  const uint8_t* inEnd = in + inSize;
  uint8_t* op = out;
  uint8_t* outEnd = out + outSize;
  auto stop = [&](TLzDecodeResult result) {
    inUsed = size_t(ip - in);
    outUsed = size_t(op - out);
    return result;
  };
  constexpr size_t GroupInput = 1 + 8 * 2;
  constexpr size_t GroupOutput = 8 * Lz::MaxMatch;

  while (Left > 0) {
    // Tested only while Left is above zero, so a last byte that exactly fills out still ends in
    // Done.
    if (op == outEnd) return stop(TLzDecodeResult::OutputFull);
    if (CopyLeft > 0) {
      // A match cut short by a full out resumes at the next call from CopyPos and CopyLeft.
      uint32_t n = std::min<uint64_t>({CopyLeft, uint64_t(outEnd - op), Left});
      for (uint32_t k = 0; k < n; ++k) {
        uint8_t c = Window[CopyPos];
        Window[WritePos] = c;
        CopyPos = (CopyPos + 1) & WindowMask;
        WritePos = (WritePos + 1) & WindowMask;
        *op++ = c;
      }
      CopyLeft -= n;
      Left -= n;
      continue;
    }
    if (Flags == 1) {
      if (size_t(inEnd - ip) >= GroupInput && size_t(outEnd - op) >= GroupOutput &&
          Left >= GroupOutput && !HaveLow) {
        FastGroup(ip, op);
        continue;
      }
      if (ip == inEnd) return stop(TLzDecodeResult::NeedInput);
      // The marker in bit 8 moves down one place per item, so after eight items Flags is 1 again
      // and a new flag byte is due.
      Flags = *ip++ | 0x100u;
    }
    if (Flags & 1) {
      if (ip == inEnd) return stop(TLzDecodeResult::NeedInput);
      uint8_t c = *ip++;
      Window[WritePos] = c;
      WritePos = (WritePos + 1) & WindowMask;
      *op++ = c;
      --Left;
      Flags >>= 1;
      continue;
    }
    if (!HaveLow) {
      if (ip == inEnd) return stop(TLzDecodeResult::NeedInput);
      // Kept in the object because the input may end between a match's two bytes; its flag bit is
      // shifted out only after the second.
      Low = *ip++;
      HaveLow = true;
    }
    if (ip == inEnd) return stop(TLzDecodeResult::NeedInput);
    uint8_t high = *ip++;
    HaveLow = false;
    Flags >>= 1;
    CopyPos = Low | (uint32_t(high & 0xF0) << 4);
    CopyLeft = (high & 0x0F) + Lz::MinMatch;
  }
  return stop(TLzDecodeResult::Done);
}

bool LzExpandBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  TLzHeader header;
  if (ParseLzHeader(data, size, header) != TLzFileKind::Compressed) return false;
  TLzDecoder decoder(header.Length);
  const uint8_t* in = data + Lz::HeaderSize;
  size_t inLeft = size - Lz::HeaderSize;
  uint8_t chunk[1 << 14];
  for (;;) {
    size_t used = 0, produced = 0;
    TLzDecodeResult result = decoder.Decode(in, inLeft, used, chunk, sizeof chunk, produced);
    out.insert(out.end(), chunk, chunk + produced);
    in += used;
    inLeft -= used;
    if (result == TLzDecodeResult::Done) return true;
    // All the input was given at once, so wanting more means truncation; the bytes expanded so far
    // stay in out.
    if (result == TLzDecodeResult::NeedInput) return false;
  }
}
