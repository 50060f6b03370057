// The LZ (SZDD) compressed-file format in memory: header, streaming decoder and encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Lz {
constexpr size_t HeaderSize = 14;
constexpr uint8_t Magic[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
constexpr uint8_t ModeA = 0x41;
constexpr uint32_t WindowSize = 4096;
constexpr uint32_t WindowStart = WindowSize - 16;
constexpr uint32_t MinMatch = 3;
constexpr uint32_t MaxMatch = 18;
// A match may reach back at most this far; every decoder of the format reads that
// window position before the copy overwrites it.
constexpr uint32_t MaxDistance = WindowSize - 1;
// The header holds the expanded length in 32 bits.
constexpr uint64_t MaxLength = 0xFFFFFFFFu;
}  // namespace Lz

struct TLzHeader {
  uint8_t Mode = Lz::ModeA;
  uint8_t LostChar = 0;  // the character the compressed name lost; 0 when none was lost
  uint32_t Length = 0;   // expanded length
};

enum class TLzFileKind { NotCompressed, Compressed, UnknownMode };

// A file shorter than the header or without the magic is not compressed; one with the
// magic and another mode byte is of an unknown kind. header is filled for both of those.
TLzFileKind ParseLzHeader(const uint8_t* data, size_t size, TLzHeader& header);
void FormatLzHeader(const TLzHeader& header, uint8_t* out);

enum class TLzDecodeResult { NeedInput, OutputFull, Done };

// Expands the data that follows the header, in pieces of any size. Output stops at the
// stated length; input left over after that is not looked at.
class TLzDecoder {
 public:
  explicit TLzDecoder(uint32_t length);

  // Consumes input and produces output until the stated length is reached (Done), the
  // input is used up (NeedInput) or out is full (OutputFull). Input that ends for good
  // before Done means the data is truncated.
  TLzDecodeResult Decode(const uint8_t* in, size_t inSize, size_t& inUsed, uint8_t* out,
                         size_t outSize, size_t& outUsed);
  uint32_t Remaining() const { return Left; }

 private:
  void FastGroup(const uint8_t*& in, uint8_t*& out);

  uint8_t Window[Lz::WindowSize];
  uint32_t WritePos = Lz::WindowStart;
  uint32_t Left;
  uint32_t Flags = 1;  // flag bits still to use, above a marker bit
  bool HaveLow = false;
  uint8_t Low = 0;
  uint32_t CopyPos = 0;
  uint32_t CopyLeft = 0;
};

// Receives compressed output. Put gives false when the bytes could not be taken.
class TLzSink {
 public:
  virtual ~TLzSink() = default;
  virtual bool Put(const uint8_t* data, size_t size) = 0;
};

// Compresses a stream of exactly the length given at creation. Each position's longest
// match in the window is found exactly (binary search trees), and the items are chosen by the
// cheapest parse between points where a greedy longest-match parse also lands, so the
// output is never larger than a greedy encoder's.
class TLzEncoder {
 public:
  // nullptr when length does not fit the header's 32 bits or memory is short.
  static std::unique_ptr<TLzEncoder> Create(uint64_t length, uint8_t lostChar);

  // Both give false when the sink refused output, more input arrived than was announced
  // (Write) or less (Finish). The header goes out with the first call.
  bool Write(const uint8_t* data, size_t size, TLzSink& sink);
  bool Finish(TLzSink& sink);

 private:
  TLzEncoder(uint32_t length, uint8_t lostChar);
  bool Allocate();
  bool Flush(TLzSink& sink);
  void EncodeBlocks(bool final);
  void EncodeBlock(size_t limit);
  void SearchUpTo(size_t limit, size_t dataEnd);
  void SearchAndInsert(size_t pos);
  void TailMatch(size_t pos, size_t dataEnd);
  int32_t& LinkTo(int32_t node);
  void ReplaceNode(int32_t old, int32_t node);
  void DeleteNode(size_t pos);
  void Slide();
  void EmitLiteral(uint8_t byte);
  void EmitMatch(size_t pos, uint32_t distance, uint32_t length);
  void EndGroup();

  TLzHeader Header;
  uint64_t Received = 0;
  bool HeaderSent = false;
  size_t Capacity = 0;
  std::vector<uint8_t> Data;       // window history, then input not yet encoded
  // A node of the search trees. Positions more than a window apart never are in the
  // trees together, so a position's node is at its place in a ring of one window.
  struct TNode {
    int32_t Left, Right, Parent;
  };
  TNode& Node(int32_t pos) { return Nodes[uint32_t(pos) & (Lz::WindowSize - 1)]; }
  std::vector<int32_t> Root;       // a search tree of window strings per hash
  std::vector<TNode> Nodes;
  std::vector<uint8_t> MatchLen;   // longest match found at a position
  std::vector<uint16_t> MatchDist;
  std::vector<uint32_t> Cost;      // bits from a position to the end of the block
  std::vector<uint8_t> Choice;     // item length chosen at a position (1: literal)
  size_t Start;                    // next position to encode
  size_t End;                      // end of the data in Data
  size_t Inserted;                 // positions below this have joined the trees
  size_t Searched;                 // positions below this have MatchLen and MatchDist
  uint32_t Shifted = 0;            // bytes slid out of Data, modulo 2^32
  uint8_t GroupFlags = 0;
  int GroupCount = 0;
  uint8_t GroupItems[16];
  int GroupSize = 0;
  std::vector<uint8_t> Out;
};

// Whole-buffer helpers, for callers that hold all of the data in memory. Expand gives
// false for data that is not in the format or is truncated.
bool LzCompressBuffer(const uint8_t* data, size_t size, uint8_t lostChar,
                      std::vector<uint8_t>& out);
bool LzExpandBuffer(const uint8_t* data, size_t size, std::vector<uint8_t>& out);
