// Any input to the LZ decoder: whole and in pieces it must agree, never read or write
// outside its buffers, and what it expands must survive a compress and expand again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "lzexpand/lzcodec.h"

namespace {
// Decodes in pieces whose sizes come from the input itself, so that items split at
// every possible point across calls.
bool ExpandInPieces(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  TLzHeader header;
  if (ParseLzHeader(data, size, header) != TLzFileKind::Compressed) return false;
  TLzDecoder decoder(header.Length);
  size_t pos = Lz::HeaderSize;
  uint8_t piece[61];
  for (size_t step = 0;; ++step) {
    uint8_t shape = data[step % size];
    size_t inSize = std::min<size_t>(1 + shape % 13, size - pos);
    size_t outSize = 1 + (shape >> 4) * 4;
    size_t used = 0, produced = 0;
    TLzDecodeResult result = decoder.Decode(data + pos, inSize, used, piece, outSize, produced);
    if (used > inSize || produced > outSize) __builtin_trap();
    out.insert(out.end(), piece, piece + produced);
    pos += used;
    if (result == TLzDecodeResult::Done) return true;
    if (result == TLzDecodeResult::NeedInput && pos == size) return false;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> whole, pieces;
  bool wholeOk = LzExpandBuffer(data, size, whole);
  bool piecesOk = size > 0 && ExpandInPieces(data, size, pieces);
  if (wholeOk != piecesOk || whole != pieces) __builtin_trap();
  if (!wholeOk) return 0;

  std::vector<uint8_t> again, back;
  if (!LzCompressBuffer(whole.data(), whole.size(), data[9], again)) __builtin_trap();
  if (!LzExpandBuffer(again.data(), again.size(), back) || back != whole) __builtin_trap();
  return 0;
}
