// The LZ codec core: known files, bad input, streaming in pieces, sizes against greedy.
#include "lzexpand/lzcodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "lztestdata.h"
#include "tests/support/rowname.h"

using namespace LzTest;

namespace {
// Taking the first buffer by value leaves the caller's bytes as they were and lets calls nest, so
// a file can be put together from header, flag bytes and items in one expression.
TBytes Cat(TBytes a, const TBytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The size must not exceed that of the buffer; there is no check, and an iterator past the end is
// undefined behaviour.
TBytes Prefix(const TBytes& bytes, size_t size) { return TBytes(bytes.begin(), bytes.begin() + size); }

// A failed compression is recorded but does not stop the test, because ASSERT macros cannot be
// used in a function that returns a value. The caller goes on with whatever was written to the
// buffer.
TBytes Compress(const TBytes& data, uint8_t lostChar = 0) {
  TBytes out;
  EXPECT_TRUE(LzCompressBuffer(data.data(), data.size(), lostChar, out));
  return out;
}

TBytes AsBytes(const char* text) { return TBytes(text, text + std::strlen(text)); }

// Three literals, a match that overlaps what it writes, a match into the part of the
// window nothing has been written to yet (spaces), and one more literal.
//   flags 0x27 = items literal, literal, literal, match, match, literal (LSB first)
//   F0 F5: window position 0xFF0 (4080, where output starts), length 5 + 3 = 8
//   00 01: window position 0, never written, length 1 + 3 = 4
// It expands to "abcabcabcab    !" and says the name lost a 'T'.
const TBytes HandMade = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, 0x41, 'T',
                         16,   0,    0,    0,    0x27, 'a',  'b',  'c',  0xF0, 0xF5,
                         0x00, 0x01, '!'};
}  // namespace

// The lengths add up to the stated one: 3 + 8 + 4 + 1 = 16. The eight-byte match starts three
// bytes behind the write position, so it repeats "abc" out of bytes it has itself just produced.
TEST(LzexpandHeader, HandMadeFileExpandsToItsKnownContent) {
  TLzHeader header;
  ASSERT_EQ(ParseLzHeader(HandMade.data(), HandMade.size(), header), TLzFileKind::Compressed);
  EXPECT_EQ(header.LostChar, 'T');
  EXPECT_EQ(header.Length, 16u);
  TBytes out;
  ASSERT_TRUE(LzExpandBuffer(HandMade.data(), HandMade.size(), out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "abcabcabcab    !");
}

// The four length bytes all differ, so a wrong byte order shows: 0x12345678 is stored as 78 56 34
// 12. The two 0xCC bytes behind the header must survive, which catches a write past HeaderSize.
TEST(LzexpandHeader, FormatWritesMagicModeLostCharAndLittleEndianLength) {
  TLzHeader header;
  header.LostChar = 'X';
  header.Length = 0x12345678;
  TBytes out(Lz::HeaderSize + 2, 0xCC);
  FormatLzHeader(header, out.data());
  EXPECT_EQ(out, Cat(Header(0x12345678, 'X'), {0xCC, 0xCC}));
}

// The magic and the full header size decide first, the mode byte after them. 13 bytes are one
// short of a header. The two rows with wrong magic are at least 14 bytes long, so their size
// cannot be what makes them NotCompressed.
TEST(LzexpandHeader, KindOfShortForeignAndOtherModeFiles) {
  struct TRow {
    TBytes File;
    TLzFileKind Kind;
  } rows[] = {
      {{}, TLzFileKind::NotCompressed},
      {Prefix(Header(5), 13), TLzFileKind::NotCompressed},
      {AsBytes("SZDD but not really"), TLzFileKind::NotCompressed},
      {Cat({0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x34}, TBytes(6, 0)),
       TLzFileKind::NotCompressed},
      {Header(5), TLzFileKind::Compressed},
      {Header(5, 0, 'B'), TLzFileKind::UnknownMode},
      {Header(5, 0, 0), TLzFileKind::UnknownMode},
  };
  // Row 0 passes size 0 with a pointer that may be null, as data() of an empty vector is allowed
  // to be.
  for (size_t row = 0; row < std::size(rows); ++row) {
    TLzHeader header;
    EXPECT_EQ(ParseLzHeader(rows[row].File.data(), rows[row].File.size(), header), rows[row].Kind)
        << "row " << row;
  }
}

namespace {

// Each row is a whole file, what it expands to, and whether that is a success.
struct TDecodeRow {
  const char* What;
  TBytes File;
  bool Ok;
  // Compared for failing rows too: an expansion that fails still hands back the bytes decoded up
  // to that point, such as "ab" when five were stated and two were there.
  TBytes Expanded;
};

// A flag byte of 0xFF announces eight literals and 0x00 eight matches. In a match the first byte
// is the low part of the position, the high half of the second byte its top four bits, and the low
// half the length less 3. So F0 0F is position 0x0F0, length 18, of which a stated length of 2
// keeps two spaces; FE F1 is position 4094, length 4, reading 4094, 4095, 0 and 1.
std::vector<TDecodeRow> DecodeRows() {
  return {
      {"empty file", {}, false, {}},
      {"header only, length 0", Header(0), true, {}},
      {"header cut short", Prefix(Header(0), 12), false, {}},
      {"other mode", Cat(Header(1, 0, 'B'), {0xFF, 'x'}), false, {}},
      {"stated length longer than the data", Cat(Header(5), {0xFF, 'a', 'b'}), false,
       AsBytes("ab")},
      {"stated length shorter than the data", Cat(Header(2), {0xFF, 'a', 'b', 'c', 'd'}), true,
       AsBytes("ab")},
      {"length ends inside a match", Cat(Header(2), {0x00, 0xF0, 0x0F}), true, AsBytes("  ")},
      {"data ends after a flag byte", Cat(Header(1), {0xFF}), false, {}},
      {"data ends between the two match bytes", Cat(Header(3), {0x00, 0x10}), false, {}},
      {"header only, length 1", Header(1), false, {}},
      {"match of 18 spaces from the unwritten window", Cat(Header(18), {0x00, 0x00, 0x0F}), true,
       TBytes(18, ' ')},
      // Sixteen literals fill the window up to its end; the match then reads its last
      // two bytes and, past the wrap, the two bytes it has itself just written.
      {"match wrapping the window end",
       Cat(Cat(Header(20), Cat({0xFF}, AsBytes("ABCDEFGH"))),
           Cat(Cat({0xFF}, AsBytes("IJKLMNOP")), {0x00, 0xFE, 0xF1})),
       true, AsBytes("ABCDEFGHIJKLMNOPOPOP")},
  };
}

class LzexpandDecoderRows : public ::testing::TestWithParam<TDecodeRow> {};

}  // namespace

TEST_P(LzexpandDecoderRows, BadAndBorderlineInputGivesDefinedResults) {
  const TDecodeRow& row = GetParam();
  TBytes out;
  EXPECT_EQ(LzExpandBuffer(row.File.data(), row.File.size(), out), row.Ok) << row.What;
  EXPECT_EQ(out, row.Expanded) << row.What;
}

// GoogleTest takes letters, digits and underscores in a generated name and refuses duplicates
// within a suite, so the descriptions go through RowName and have to stay distinct.
INSTANTIATE_TEST_SUITE_P(Files, LzexpandDecoderRows, ::testing::ValuesIn(DecodeRows()),
                         [](const ::testing::TestParamInfo<TDecodeRow>& info) {
                           return RowName(info.param.What);
                         });

// Input comes three bytes at a time and output has room for seven, while a match can expand to 18.
// The decoder therefore has to stop inside an item and carry on in the next call.
TEST(LzexpandDecoder, OutputStopsAtFullBufferAndResumes) {
  TBytes data = Text(5000);
  TBytes file = Compress(data);
  TLzDecoder decoder(uint32_t(data.size()));
  TBytes out;
  // The decoder is given the bare item stream. The length went to its constructor, so reading
  // starts behind the header.
  size_t inPos = Lz::HeaderSize;
  uint8_t piece[7];
  TLzDecodeResult result = TLzDecodeResult::NeedInput;
  while (result != TLzDecodeResult::Done) {
    size_t used = 0, produced = 0;
    size_t inSize = std::min<size_t>(3, file.size() - inPos);
    std::fill(std::begin(piece), std::end(piece), 0xCC);
    result = decoder.Decode(file.data() + inPos, inSize, used, piece, sizeof piece, produced);
    ASSERT_LE(used, inSize);
    ASSERT_LE(produced, sizeof piece);
    // A decoder that still wants input at the end of the file would make this loop run forever, so
    // that case ends the test.
    ASSERT_FALSE(result == TLzDecodeResult::NeedInput && inPos + used == file.size());
    // A full buffer means exactly that; the sentinel shows nothing was written beyond it.
    if (result == TLzDecodeResult::OutputFull) {
      ASSERT_EQ(produced, sizeof piece);
    }
    out.insert(out.end(), piece, piece + produced);
    // Advance by what was consumed, not by what was offered: a call that stops on a full buffer
    // may leave input unread, and that has to be offered again.
    inPos += used;
  }
  EXPECT_EQ(decoder.Remaining(), 0u);
  EXPECT_EQ(out, data);
}

// Every byte of input given on its own, into an output of one byte, must give the same
// result as the whole file at once: the decoder keeps half-read items across calls.
TEST(LzexpandDecoder, ByteByByteEqualsWhole) {
  // The run of 600 equal bytes can be packed as matches that copy their own output, so a single
  // item spreads over many one-byte calls.
  for (const TBytes& data : {BinaryLike(20000, 3), Text(3000, 4), TBytes(600, 'q')}) {
    TBytes file = Compress(data);
    TLzDecoder decoder(uint32_t(data.size()));
    TBytes out;
    size_t inPos = Lz::HeaderSize;
    TLzDecodeResult result = TLzDecodeResult::NeedInput;
    // The end position is let in on purpose. Once the last match has been read, its bytes still
    // come out one per call, and those calls pass an input size of 0.
    while (result != TLzDecodeResult::Done && inPos <= file.size()) {
      size_t used = 0, produced = 0;
      uint8_t byte = 0;
      result = decoder.Decode(file.data() + inPos, inPos < file.size() ? 1 : 0, used, &byte, 1,
                              produced);
      if (produced) out.push_back(byte);
      inPos += used;
      // Wanting input when none is left means the stream ended early. Leaving here lets the check
      // for Done fail instead of looping.
      if (result == TLzDecodeResult::NeedInput && inPos == file.size()) break;
    }
    EXPECT_EQ(result, TLzDecodeResult::Done);
    EXPECT_EQ(out, data);
  }
}

// A generated stream of all-zero bytes: every item is a three-byte match of window
// position 0, so the output is spaces. The full 32-bit length runs through the decoder
// without a file of that size anywhere.
TEST(LzexpandDecoder, LargestStatedLengthFromGeneratedStream) {
  // Eight matches take 17 input bytes and give 24 output bytes, so one 64 KB buffer expands to
  // roughly 92 KB and fits the 256 KB output. The same buffer can be passed on each call, wherever
  // the last one stopped, because flag and match bytes are alike zero.
  constexpr uint32_t length = 0xFFFFFFFFu;
  TLzDecoder decoder(length);
  static uint8_t zeros[1 << 16] = {};
  static uint8_t out[1 << 18];
  // 64 bits wide, so that output beyond the stated length would show in the total instead of
  // wrapping round.
  uint64_t total = 0;
  bool allSpaces = true;
  TLzDecodeResult result = TLzDecodeResult::NeedInput;
  while (result != TLzDecodeResult::Done) {
    size_t used = 0, produced = 0;
    result = decoder.Decode(zeros, sizeof zeros, used, out, sizeof out, produced);
    // Each call has to consume, produce or finish; otherwise the loop would not end.
    ASSERT_TRUE(used > 0 || produced > 0 || result == TLzDecodeResult::Done);
    // Sampling the first and last byte keeps a run of four billion bytes affordable. The last one
    // is looked at only if something was produced, since the index would otherwise fall before the
    // array.
    allSpaces = allSpaces && out[0] == ' ' && (produced == 0 || out[produced - 1] == ' ');
    total += produced;
  }
  EXPECT_EQ(total, uint64_t(length));
  EXPECT_TRUE(allSpaces);
}

// Going through a second decoder catches an error that our encoder and decoder share and that
// would cancel out in a plain round trip. The rows with spaces can match the unwritten window from
// the first byte on, whereas the zeros need a literal before there is anything to match.
TEST(LzexpandEncoder, RoundTripsThroughOurAndTheReferenceDecoder) {
  struct TRow {
    const char* What;
    TBytes Data;
  } rows[] = {
      {"empty", {}},
      {"one byte", {0x42}},
      {"one space", {' '}},
      {"4096 bytes of text", Text(4096)},
      {"spaces only", TBytes(10000, ' ')},
      {"zeros", TBytes(70000, 0)},
      {"random", RandomBytes(70000)},
      {"binary-like", BinaryLike(300000)},
      {"text across many blocks", Text(600000, 7)},
      {"leading spaces then text", Cat(TBytes(37, ' '), Text(500))},
  };
  for (const TRow& row : rows) {
    TBytes file = Compress(row.Data, 'Q');
    TLzHeader header;
    ASSERT_EQ(ParseLzHeader(file.data(), file.size(), header), TLzFileKind::Compressed)
        << row.What;
    EXPECT_EQ(header.LostChar, 'Q') << row.What;
    EXPECT_EQ(header.Length, row.Data.size()) << row.What;
    TBytes ours, reference;
    EXPECT_TRUE(LzExpandBuffer(file.data(), file.size(), ours)) << row.What;
    EXPECT_TRUE(ReferenceExpand(file, reference)) << row.What;
    EXPECT_TRUE(ours == row.Data) << row.What;
    EXPECT_TRUE(reference == row.Data) << row.What;
  }
}

TEST(LzexpandEncoder, NeverLargerThanBruteForceGreedy) {
  struct TRow {
    const char* What;
    TBytes Data;
  } rows[] = {
      {"text", Text(24000, 11)},
      {"text over several blocks", Text(140000, 15)},
      {"random", RandomBytes(6000, 12)},
      {"binary-like", BinaryLike(24000, 13)},
      {"spaces and text", Cat(TBytes(5000, ' '), Text(3000, 14))},
      {"periodic", [] {
         TBytes data;
         // "abcd" occurs twice in each period of 14 but is followed by 'e' once and by 'x' the
         // other time. A match seven bytes back ends after four bytes, while one 14 bytes back can
         // run to the full 18.
         for (int i = 0; i < 9000; ++i) data.push_back(uint8_t("abcdefgabcdxyz"[i % 14]));
         return data;
       }()},
  };
  for (const TRow& row : rows) {
    TBytes greedy = GreedyCompress(row.Data);
    TBytes reference;
    ASSERT_TRUE(ReferenceExpand(greedy, reference)) << row.What;
    // The yardstick is checked first because a greedy file that lost data could be too short and
    // make the size limit meaningless.
    ASSERT_TRUE(reference == row.Data) << row.What << ": the greedy yardstick is wrong";
    TBytes ours = Compress(row.Data);
    EXPECT_LE(ours.size(), greedy.size()) << row.What;
  }
}

TEST(LzexpandEncoder, PiecesOfAnySizeGiveTheSameFileAsOneWrite) {
  TBytes data = BinaryLike(400000, 21);
  TBytes whole = Compress(data);
  // The total is needed up front, as the header that holds it comes before the data.
  auto encoder = TLzEncoder::Create(data.size(), 0);
  ASSERT_TRUE(encoder);
  TBytes pieces;
  // Keeps a reference to the collecting buffer, which therefore has to outlive the sink.
  struct TSink : TLzSink {
    TBytes& Out;
    explicit TSink(TBytes& out) : Out(out) {}
    bool Put(const uint8_t* p, size_t n) override {
      Out.insert(Out.end(), p, p + n);
      return true;
    }
  } sink(pieces);
  const size_t sizes[] = {1, 7, 4093, 131072, 65537, 3};
  size_t pos = 0;
  for (size_t k = 0; pos < data.size(); ++k) {
    // Cuts the last piece to what is left. One round of sizes is 200713 bytes; in the second round
    // the 65537 piece starts at 335886 and shrinks to 64114.
    size_t n = std::min(sizes[k % std::size(sizes)], data.size() - pos);
    ASSERT_TRUE(encoder->Write(data.data() + pos, n, sink));
    pos += n;
  }
  ASSERT_TRUE(encoder->Finish(sink));
  EXPECT_TRUE(pieces == whole);
}

// The header has four bytes for the length, so 2^32 does not fit and gives a null encoder.
TEST(LzexpandEncoder, RefusesLengthsBeyond32BitsAndWrongAmounts) {
  EXPECT_EQ(TLzEncoder::Create(uint64_t(1) << 32, 0), nullptr);
  EXPECT_NE(TLzEncoder::Create(Lz::MaxLength, 0), nullptr);

  // Accepts everything, so a failure below can come only from the amount of data.
  struct TNullSink : TLzSink {
    bool Put(const uint8_t*, size_t) override { return true; }
  } sink;
  const uint8_t data[4] = {1, 2, 3, 4};
  auto tooMuch = TLzEncoder::Create(3, 0);
  EXPECT_FALSE(tooMuch->Write(data, 4, sink));
  // Too much is refused by the Write that exceeds the total. Too little can be told only at
  // Finish, because until then more could follow.
  auto tooLittle = TLzEncoder::Create(5, 0);
  EXPECT_TRUE(tooLittle->Write(data, 4, sink));
  EXPECT_FALSE(tooLittle->Finish(sink));
}

TEST(LzexpandEncoder, SinkRefusalIsReported) {
  struct TFullSink : TLzSink {
    bool Put(const uint8_t*, size_t) override { return false; }
  } sink;
  TBytes data = Text(1000);
  auto encoder = TLzEncoder::Create(data.size(), 0);
  // Either call may be the one that meets the refusal, depending on how much the encoder holds
  // back, so the two results are judged together. Finish is skipped once Write has failed.
  bool ok = encoder->Write(data.data(), data.size(), sink) && encoder->Finish(sink);
  EXPECT_FALSE(ok);
}
