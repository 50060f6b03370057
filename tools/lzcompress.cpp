// lzcompress: writes files in the LZ (SZDD) compressed format.
//   lzcompress IN OUT     compresses IN into OUT
//   lzcompress -r FILE... compresses each FILE beside itself under its compressed name
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compressedname.h"
#include "hostfile.h"
#include "lzexpand/lzcodec.h"

namespace {
// Compresses files by reading blocks from a THostInput into a TLzEncoder, whose output passes
// through TOutputSink to a TAtomicOutput. Both command forms end in Compress: main calls it
// directly for IN OUT, while CompressBeside first derives the output name. The encoder is told the
// input's length before any data, and Commit comes last, so an early return leaves the destination
// as it was.
class TOutputSink : public TLzSink {
 public:
  explicit TOutputSink(TAtomicOutput& output) : Output(output) {}
  bool Put(const uint8_t* data, size_t size) override { return Output.Write(data, size); }

 private:
  TAtomicOutput& Output;
};

bool Fail(const std::string& path, const std::string& why) {
  std::fprintf(stderr, "lzcompress: %s: %s\n", path.c_str(), why.c_str());
  return false;
}

bool Compress(const std::string& in, const std::string& out, uint8_t lostChar) {
  THostInput input(in);
  if (!input.IsOpen()) return Fail(in, input.Error);
  if (input.Size() > Lz::MaxLength)
    return Fail(in, "too large to compress: the format holds lengths below 4 GiB");
  auto encoder = TLzEncoder::Create(input.Size(), lostChar);
  if (!encoder) return Fail(in, "out of memory");
  TAtomicOutput output(out);
  if (!output.IsOpen()) return Fail(out, output.Error);
  TOutputSink sink(output);
  std::vector<uint8_t> buffer(size_t(1) << 18);
  for (;;) {
    ptrdiff_t n = input.Read(buffer.data(), buffer.size());
    if (n < 0) return Fail(in, input.Error);
    if (n == 0) break;
    // An empty output.Error means the sink did not fail, so the encoder itself refused data beyond
    // the length it was created with.
    if (!encoder->Write(buffer.data(), size_t(n), sink))
      return Fail(out, output.Error.empty() ? "the input grew while it was read" : output.Error);
  }
  if (!encoder->Finish(sink))
    return Fail(out, output.Error.empty() ? "the input shrank while it was read" : output.Error);
  if (!output.Commit(input.Status())) return Fail(out, output.Error);
  return true;
}

bool CompressBeside(const std::string& in) {
  TCompressedName name = CompressedName(in);
  if (name.Path == in) return Fail(in, "the name is already a compressed name");
  return Compress(in, name.Path, uint8_t(name.LostChar));
}

int Usage() {
  std::fprintf(stderr, "usage: lzcompress IN OUT\n       lzcompress -r FILE...\n");
  return 1;
}
}  // namespace

int main(int argc, char** argv) {
  // Tested before the two-path form, because -r with a single file also makes argc 3.
  if (argc >= 3 && std::strcmp(argv[1], "-r") == 0) {
    bool ok = true;
    // The call stands left of &&, so the remaining files are still compressed after one has
    // failed.
    for (int i = 2; i < argc; ++i) ok = CompressBeside(argv[i]) && ok;
    return ok ? 0 : 1;
  }
  if (argc != 3) return Usage();
  // The header records what the name would have lost, as with -r.
  uint8_t lostChar = uint8_t(CompressedName(argv[1]).LostChar);
  return Compress(argv[1], argv[2], lostChar) ? 0 : 1;
}
