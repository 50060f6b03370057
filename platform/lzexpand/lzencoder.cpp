// The LZ (SZDD) longest-match encoder, and compressing a whole buffer.
#include "lzexpand/lzcodec.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace {
constexpr uint32_t WindowMask = Lz::WindowSize - 1;

// The encoder keeps one window of history in front of the data it has yet to encode.
constexpr size_t History = Lz::WindowSize;
constexpr size_t BlockTarget = size_t(1) << 15;
constexpr size_t Chunk = size_t(1) << 17;
constexpr size_t MostBuffered = 2 * Chunk;
// A block is encoded only with two match lengths of data behind its end, so that every
// position searched sees a full-length match and the greedy landing point is searched.
constexpr size_t Margin = 2 * Lz::MaxMatch;
constexpr int HashBits = 15;
// Before the data the window holds only spaces. Any all-space match is as long from the
// newest such position as from an older one, so only that one joins the trees.
constexpr size_t FirstCandidate = History - Lz::MaxMatch;
constexpr int32_t NoNode = -1;
// A root's parent field names its tree: -2 for tree 0, -3 for tree 1, and so on.
int32_t RootParent(uint32_t tree) { return NoNode - 1 - int32_t(tree); }
constexpr uint32_t LiteralBits = 9;
constexpr uint32_t MatchBits = 17;

uint32_t Hash3(const uint8_t* p) {
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  return (v * 2654435761u) >> (32 - HashBits);
}

// Words may be read this far past the last byte that counts.
constexpr size_t ReadSlack = 8;

// How many of the first max bytes of a and b agree, knowing the first from do; compared
// a word at a time.
size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t from, size_t max) {
  for (size_t n = from; n < max; n += 8) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (uint64_t diff = x ^ y) {
      if constexpr (std::endian::native == std::endian::little)
        return std::min(max, n + size_t(std::countr_zero(diff)) / 8);
      while (a[n] == b[n]) ++n;
      return std::min(max, n);
    }
  }
  return max;
}

class TVectorSink : public TLzSink {
 public:
  explicit TVectorSink(std::vector<uint8_t>& out) : Out(out) {}
  bool Put(const uint8_t* data, size_t size) override {
    Out.insert(Out.end(), data, data + size);
    return true;
  }

 private:
  std::vector<uint8_t>& Out;
};
}  // namespace

TLzEncoder::TLzEncoder(uint32_t length, uint8_t lostChar)
    : Start(History), End(History), Inserted(FirstCandidate), Searched(History) {
  Header.LostChar = lostChar;
  Header.Length = length;
}

std::unique_ptr<TLzEncoder> TLzEncoder::Create(uint64_t length, uint8_t lostChar) {
  if (length > Lz::MaxLength) return nullptr;
  std::unique_ptr<TLzEncoder> encoder(new (std::nothrow) TLzEncoder(uint32_t(length), lostChar));
  if (!encoder || !encoder->Allocate()) return nullptr;
  return encoder;
}

// The buffers fit the announced length, so that small files cost little to compress.
bool TLzEncoder::Allocate() {
  Capacity = History + size_t(std::min<uint64_t>(Header.Length, MostBuffered));
  try {
    Data.assign(Capacity + ReadSlack, ' ');
    Root.assign(size_t(1) << HashBits, NoNode);
    Nodes.assign(Lz::WindowSize, TNode{NoNode, NoNode, NoNode});
    MatchLen.assign(Capacity, 0);
    MatchDist.assign(Capacity, 0);
    Cost.assign(BlockTarget + Lz::MaxMatch + 1, 0);
    Choice.assign(BlockTarget + Lz::MaxMatch + 1, 0);
    Out.reserve(Capacity + Capacity / 8 + 64);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool TLzEncoder::Write(const uint8_t* data, size_t size, TLzSink& sink) {
  if (size > Header.Length - Received) return false;
  while (size > 0) {
    size_t n = std::min(size, Capacity - End);
    std::memcpy(&Data[End], data, n);
    End += n;
    Received += n;
    data += n;
    size -= n;
    if (End < Capacity) break;
    EncodeBlocks(false);
    Slide();
    if (!Flush(sink)) return false;
  }
  return Flush(sink);
}

bool TLzEncoder::Finish(TLzSink& sink) {
  if (Received != Header.Length) return false;
  EncodeBlocks(true);
  if (GroupCount > 0) EndGroup();
  return Flush(sink);
}

bool TLzEncoder::Flush(TLzSink& sink) {
  if (!HeaderSent) {
    uint8_t header[Lz::HeaderSize];
    FormatLzHeader(Header, header);
    HeaderSent = true;
    if (!sink.Put(header, sizeof header)) return false;
  }
  if (Out.empty()) return true;
  bool ok = sink.Put(Out.data(), Out.size());
  Out.clear();
  return ok;
}

void TLzEncoder::EncodeBlocks(bool final) {
  for (;;) {
    size_t avail = End - Start;
    if (avail == 0) return;
    if (!final && avail < BlockTarget + Margin) return;
    EncodeBlock(std::min(Start + BlockTarget + Lz::MaxMatch, End));
  }
}

// Encodes from Start to a point e that a greedy longest-match parse starting at Start
// reaches. The cheapest parse of that stretch costs no more than the greedy one, and
// greedy from e goes on as it would have, so the whole output is never larger.
void TLzEncoder::EncodeBlock(size_t limit) {
  SearchUpTo(limit, End);
  const size_t s = Start;
  const size_t target = std::min(s + BlockTarget, End);
  size_t e = s;
  while (e < target) e += MatchLen[e] >= Lz::MinMatch ? MatchLen[e] : 1;

  Cost[e - s] = 0;
  for (size_t i = e; i-- > s;) {
    uint32_t best = Cost[i + 1 - s] + LiteralBits;
    uint8_t choice = 1;
    size_t longest = std::min<size_t>(MatchLen[i], e - i);
    for (size_t length = longest; length >= Lz::MinMatch; --length) {
      uint32_t cost = Cost[i + length - s] + MatchBits;
      if (cost < best) {
        best = cost;
        choice = uint8_t(length);
      }
    }
    Cost[i - s] = best;
    Choice[i - s] = choice;
  }

  for (size_t i = s; i < e;) {
    uint8_t length = Choice[i - s];
    if (length == 1)
      EmitLiteral(Data[i]);
    else
      EmitMatch(i, MatchDist[i], length);
    i += length;
  }
  Start = e;
}

// Every position with a full match length of data behind it is searched and joins the
// trees; the last few of a file cannot be keys and are searched by trying every distance.
void TLzEncoder::SearchUpTo(size_t limit, size_t dataEnd) {
  for (size_t i = Searched; i < limit; ++i) {
    for (; Inserted < i; ++Inserted)
      if (Inserted + Lz::MaxMatch <= dataEnd) SearchAndInsert(Inserted);
    if (i >= Lz::WindowSize) DeleteNode(i - Lz::WindowSize);
    MatchLen[i] = 0;
    MatchDist[i] = 0;
    if (i + Lz::MaxMatch <= dataEnd) {
      SearchAndInsert(i);
      Inserted = i + 1;
    } else {
      TailMatch(i, dataEnd);
    }
  }
  Searched = std::max(Searched, limit);
}

// The trees hold the strings of MaxMatch bytes at the positions of the window, one tree
// per hash of the first three bytes, in lexicographic order. Descending to where pos
// belongs passes its nearest neighbours in that order, and the longest match is with one
// of them, so the search is exact. A string equal to pos's over the full length can only
// ever give a farther match than pos, so pos takes its place in the tree.
void TLzEncoder::SearchAndInsert(size_t pos) {
  const uint8_t* key = &Data[pos];
  int32_t self = int32_t(pos);
  Node(self).Left = Node(self).Right = NoNode;
  int32_t* link = &Root[Hash3(key)];
  int32_t parent = RootParent(Hash3(key));
  size_t best = 0, distance = 0;
  // Every node below lies between the nearest ancestors smaller and greater than the key,
  // so it shares at least the shorter of their common prefixes with it.
  size_t belowLength = 0, aboveLength = 0;
  while (*link != NoNode) {
    int32_t node = *link;
    const uint8_t* other = &Data[size_t(node)];
    size_t length = CommonLength(key, other, std::min(belowLength, aboveLength), Lz::MaxMatch);
    if (length > best) {
      best = length;
      distance = pos - size_t(node);
    }
    if (length == Lz::MaxMatch) {
      ReplaceNode(node, self);
      break;
    }
    parent = node;
    if (key[length] < other[length]) {
      aboveLength = length;
      link = &Node(node).Left;
    } else {
      belowLength = length;
      link = &Node(node).Right;
    }
  }
  if (*link == NoNode) {
    *link = self;
    Node(self).Parent = parent;
  }
  if (best < Lz::MinMatch || pos < History) return;
  MatchLen[pos] = uint8_t(best);
  MatchDist[pos] = uint16_t(distance);
}

void TLzEncoder::TailMatch(size_t pos, size_t dataEnd) {
  size_t maxLen = dataEnd - pos;
  if (maxLen < Lz::MinMatch) return;
  size_t best = 0;
  for (size_t distance = 1; distance <= Lz::MaxDistance && distance <= pos; ++distance) {
    const uint8_t* a = &Data[pos - distance];
    const uint8_t* b = &Data[pos];
    size_t length = 0;
    while (length < maxLen && a[length] == b[length]) ++length;
    if (length <= best) continue;
    best = length;
    MatchDist[pos] = uint16_t(distance);
    if (length == maxLen) break;
  }
  if (best >= Lz::MinMatch) MatchLen[pos] = uint8_t(best);
  else MatchDist[pos] = 0;
}

// The link that points at node: a child field of its parent, or its tree's root.
int32_t& TLzEncoder::LinkTo(int32_t node) {
  int32_t parent = Node(node).Parent;
  if (parent < NoNode) return Root[size_t(NoNode - 1 - parent)];
  return Node(parent).Left == node ? Node(parent).Left : Node(parent).Right;
}

void TLzEncoder::ReplaceNode(int32_t old, int32_t node) {
  LinkTo(old) = node;
  Node(node).Parent = Node(old).Parent;
  Node(node).Left = Node(old).Left;
  Node(node).Right = Node(old).Right;
  if (Node(node).Left != NoNode) Node(Node(node).Left).Parent = node;
  if (Node(node).Right != NoNode) Node(Node(node).Right).Parent = node;
  Node(old).Parent = NoNode;
}

// Removes a position that left the window, if it is still in a tree.
void TLzEncoder::DeleteNode(size_t pos) {
  int32_t node = int32_t(pos);
  TNode& gone = Node(node);
  if (gone.Parent == NoNode) return;
  int32_t child;
  if (gone.Right == NoNode) {
    child = gone.Left;
  } else if (gone.Left == NoNode) {
    child = gone.Right;
  } else {
    // The greatest node of the left subtree takes the place of the one removed.
    child = gone.Left;
    if (Node(child).Right != NoNode) {
      while (Node(child).Right != NoNode) child = Node(child).Right;
      int32_t childParent = Node(child).Parent;
      Node(childParent).Right = Node(child).Left;
      if (Node(child).Left != NoNode) Node(Node(child).Left).Parent = childParent;
      Node(child).Left = gone.Left;
      Node(gone.Left).Parent = child;
    }
    Node(child).Right = gone.Right;
    Node(gone.Right).Parent = child;
  }
  LinkTo(node) = child;
  if (child != NoNode) Node(child).Parent = gone.Parent;
  gone.Parent = NoNode;
}

// Moves the data behind the last window of history to the front of the buffer, by a
// whole number of windows so that every position keeps its tree slot.
void TLzEncoder::Slide() {
  size_t shift = (Start - History) / Lz::WindowSize * Lz::WindowSize;
  if (shift == 0) return;
  std::memmove(&Data[0], &Data[shift], End - shift);
  std::memmove(&MatchLen[0], &MatchLen[shift], Searched - shift);
  std::memmove(&MatchDist[0], &MatchDist[shift], (Searched - shift) * sizeof(uint16_t));
  // Every node in a tree is at most a window behind Searched, so none is below shift.
  auto rebase = [shift](int32_t& p) {
    if (p >= 0) p = p >= int32_t(shift) ? p - int32_t(shift) : NoNode;
  };
  for (TNode& node : Nodes) {
    rebase(node.Left);
    rebase(node.Right);
    rebase(node.Parent);
  }
  for (int32_t& p : Root) rebase(p);
  Start -= shift;
  End -= shift;
  Inserted -= shift;
  Searched -= shift;
  Shifted += uint32_t(shift);
}

void TLzEncoder::EmitLiteral(uint8_t byte) {
  GroupFlags |= uint8_t(1u << GroupCount);
  GroupItems[GroupSize++] = byte;
  if (++GroupCount == 8) EndGroup();
}

void TLzEncoder::EmitMatch(size_t pos, uint32_t distance, uint32_t length) {
  // The window position of a byte is its output index plus the start offset; bytes
  // before the start of the output are the window's initial spaces.
  uint32_t outputIndex = uint32_t(pos - History) + Shifted;
  uint32_t windowPos = (Lz::WindowStart + outputIndex - distance) & WindowMask;
  GroupItems[GroupSize++] = uint8_t(windowPos & 0xFF);
  GroupItems[GroupSize++] = uint8_t(((windowPos >> 4) & 0xF0) | (length - Lz::MinMatch));
  if (++GroupCount == 8) EndGroup();
}

void TLzEncoder::EndGroup() {
  Out.push_back(GroupFlags);
  Out.insert(Out.end(), GroupItems, GroupItems + GroupSize);
  GroupFlags = 0;
  GroupCount = 0;
  GroupSize = 0;
}

bool LzCompressBuffer(const uint8_t* data, size_t size, uint8_t lostChar,
                      std::vector<uint8_t>& out) {
  auto encoder = TLzEncoder::Create(size, lostChar);
  if (!encoder) return false;
  TVectorSink sink(out);
  return encoder->Write(data, size, sink) && encoder->Finish(sink);
}
