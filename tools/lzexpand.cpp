// lzexpand IN OUT: expands a file in the LZ (SZDD) compressed format into OUT, or copies
// any other file unchanged.
#include <cstdio>
#include <string>
#include <vector>

#include "hostfile.h"
#include "lzexpand/lzcodec.h"

namespace {
// Reads the header first and lets its kind decide: compressed data goes through the decoder, and a
// file that is not compressed is copied. Both ways write to an atomic output, which is committed
// with the source's mode and times only after all data has been written. An error prints a message
// and returns false, and the temporary file goes with the output object.
bool Fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "lzexpand: %s: %s\n", path.c_str(), why.c_str());
  return false;
}

// The programs read compressed data in blocks of this size and refuse a file whose data
// goes on past the block in which its stated length is reached; so does the tool.
constexpr size_t InputBlock = size_t(1) << 16;

bool NothingFollows(THostInput& input, const std::string& in) {
  uint8_t byte = 0;
  ptrdiff_t got = input.Read(&byte, 1);
  if (got < 0) return Fail(in, input.Error);
  return got == 0 || Fail(in, "holds more compressed data than its stated length");
}

bool ExpandData(THostInput& input, const std::string& in, uint32_t length,
                TAtomicOutput& output, const std::string& out) {
  TLzDecoder decoder(length);
  std::vector<uint8_t> inBuffer(InputBlock), outBuffer(size_t(1) << 18);
  for (;;) {
    ptrdiff_t got = input.Read(inBuffer.data(), inBuffer.size());
    if (got < 0) return Fail(in, input.Error);
    size_t pos = 0;
    TLzDecodeResult result;
    do {
      size_t used = 0, produced = 0;
      result = decoder.Decode(inBuffer.data() + pos, size_t(got) - pos, used, outBuffer.data(),
                              outBuffer.size(), produced);
      pos += used;
      if (!output.Write(outBuffer.data(), produced)) return Fail(out, output.Error);
    } while (result == TLzDecodeResult::OutputFull);
    if (result == TLzDecodeResult::Done) return NothingFollows(input, in);
    if (got == 0) return Fail(in, "the compressed data ends before its stated length");
  }
}

bool Expand(const std::string& in, const std::string& out) {
  THostInput input(in);
  if (!input.IsOpen()) return Fail(in, input.Error);
  uint8_t header[Lz::HeaderSize];
  ptrdiff_t got = input.Read(header, sizeof header);
  if (got < 0) return Fail(in, input.Error);
  TLzHeader parsed;
  TLzFileKind kind = ParseLzHeader(header, size_t(got), parsed);
  if (kind == TLzFileKind::UnknownMode) return Fail(in, "compressed with an unknown method");
  TAtomicOutput output(out);
  if (!output.IsOpen()) return Fail(out, output.Error);
  if (kind == TLzFileKind::NotCompressed) {
    // The header bytes have already been read from input, so they are written first and CopyFrom
    // adds the rest. For a file shorter than a header, got is its whole length.
    if (!output.Write(header, size_t(got)) || !output.CopyFrom(input))
      return Fail(out, output.Error);
  } else if (!ExpandData(input, in, parsed.Length, output, out)) {
    return false;
  }
  if (!output.Commit(input.Status())) return Fail(out, output.Error);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: lzexpand IN OUT\n");
    return 1;
  }
  return Expand(argv[1], argv[2]) ? 0 : 1;
}
