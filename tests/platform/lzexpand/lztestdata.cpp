// Generated inputs and plain reference coders for the LZ tests.
#include "lztestdata.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace LzTest {
namespace {
// Seeded generators build inputs of an exact size, and two plain coders turn bytes into the
// compressed format and back. GreedyCompress writes Header's fourteen bytes and then its items;
// ReferenceExpand checks a header of that shape and reads the items behind it. Both coders rely on
// the same window convention, 4096 spaces with the first write at 4080, so a change to one needs
// the same change in the other. No call leaves state behind for the next.
const char* const Words[] = {
    "the",    "file",   "directory", "copy",   "of",      "newer", "older",   "and",
    "is",     "to",     "a",         "drive",  "backup",  "run",   "pair",    "in",
    "with",   "size",   "date",      "time",   "options", "batch", "program", "settings",
    "window", "dialog", "message",   "KOPL",   "README",  "1995",  "Bytes",   "PM"};
}

TBytes Text(size_t size, uint32_t seed) {
  // The C++ standard fixes this generator's sequence, and plain % keeps it; the library's
  // distributions may differ between implementations.
  std::mt19937 random(seed);
  TBytes out;
  out.reserve(size + 16);
  size_t column = 0;
  while (out.size() < size) {
    const char* word = Words[random() % (sizeof Words / sizeof Words[0])];
    for (const char* p = word; *p; ++p) out.push_back(uint8_t(*p));
    column += std::char_traits<char>::length(word) + 1;
    if (column > 70) {
      out.push_back('\r');
      out.push_back('\n');
      column = 0;
    } else {
      out.push_back(random() % 11 == 0 ? ',' : ' ');
    }
  }
  // The last word can overrun, so the cut may fall inside a word or between CR and LF.
  out.resize(size);
  return out;
}

TBytes RandomBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  TBytes out(size);
  for (uint8_t& byte : out) byte = uint8_t(random());
  return out;
}

TBytes BinaryLike(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  TBytes out;
  out.reserve(size + 64);
  while (out.size() < size) {
    switch (random() % 4) {
      case 0:
        out.insert(out.end(), 1 + random() % 40, uint8_t(random() % 3 == 0 ? 0xFF : 0));
        break;
      case 1: {
        size_t back = 1 + random() % 300;
        size_t length = 3 + random() % 25;
        // A distance beyond the bytes made so far adds nothing. A short one repeats its own
        // output: back 1 and length 5 append the last byte five times.
        for (size_t k = 0; k < length && back <= out.size(); ++k)
          out.push_back(out[out.size() - back]);
        break;
      }
      default:
        for (int k = 0; k < 6; ++k) out.push_back(uint8_t(random()));
    }
  }
  out.resize(size);
  return out;
}

bool ReferenceExpand(const TBytes& file, TBytes& out) {
  static const uint8_t magic[8] = {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33};
  if (file.size() < 14 || !std::equal(magic, magic + 8, file.begin()) || file[8] != 'A')
    return false;
  uint32_t length = file[10] | file[11] << 8 | file[12] << 16 | uint32_t(file[13]) << 24;
  uint8_t window[4096];
  std::fill(window, window + 4096, ' ');
  unsigned writePos = 4096 - 16;
  size_t i = 14;
  out.clear();
  auto put = [&](uint8_t c) {
    out.push_back(c);
    window[writePos] = c;
    writePos = (writePos + 1) % 4096;
  };
  while (out.size() < length) {
    if (i >= file.size()) return false;
    uint8_t flags = file[i++];
    for (int bit = 0; bit < 8 && out.size() < length; ++bit) {
      if (flags & (1 << bit)) {
        if (i >= file.size()) return false;
        put(file[i++]);
        continue;
      }
      if (i + 1 >= file.size()) return false;
      // The second byte's high half holds the position's top four bits, its low half the length
      // less 3. F0 F5 gives position 0xFF0, which is 4080, and 8 bytes.
      unsigned pos = file[i] | (file[i + 1] & 0xF0) << 4;
      unsigned count = (file[i + 1] & 0x0F) + 3;
      i += 2;
      // One byte at a time, so a match may read bytes it has just written.
      for (unsigned k = 0; k < count && out.size() < length; ++k) put(window[(pos + k) % 4096]);
    }
  }
  return true;
}

TBytes GreedyCompress(const TBytes& data) {
  // The window's spaces stand in front of the data, so a match may reach into them.
  TBytes all(4096 + data.size(), ' ');
  std::copy(data.begin(), data.end(), all.begin() + 4096);
  TBytes out = Header(uint32_t(data.size()));
  size_t flagsAt = 0;
  int items = 8;
  auto item = [&](bool literal) {
    if (items == 8) {
      // The flag byte is kept by index because out may move as it grows.
      flagsAt = out.size();
      out.push_back(0);
      items = 0;
    }
    if (literal) out[flagsAt] |= uint8_t(1 << items);
    ++items;
  };
  for (size_t i = 4096; i < all.size();) {
    size_t maxLen = std::min<size_t>(18, all.size() - i);
    size_t best = 0, bestDistance = 0;
    for (size_t distance = 1; distance <= 4095; ++distance) {
      size_t length = 0;
      while (length < maxLen && all[i - distance + length] == all[i + length]) ++length;
      // A strict comparison keeps the nearest of equally long matches.
      if (length > best) {
        best = length;
        bestDistance = distance;
      }
      if (best == maxLen) break;
    }
    if (best < 3) {
      item(true);
      out.push_back(all[i]);
      ++i;
      continue;
    }
    item(false);
    // Turns a distance into the decoder's window position. Ten bytes in, distance 4 gives 4080 +
    // 10 - 4 = 4086. A negative difference wraps correctly because 4096 is a power of two.
    unsigned pos = unsigned(4096 - 16 + (i - 4096) - bestDistance) % 4096;
    out.push_back(uint8_t(pos & 0xFF));
    out.push_back(uint8_t(((pos >> 4) & 0xF0) | (best - 3)));
    i += best;
  }
  return out;
}

TBytes Header(uint32_t length, uint8_t lostChar, uint8_t mode) {
  return {0x53, 0x5A, 0x44, 0x44, 0x88, 0xF0, 0x27, 0x33, mode, lostChar,
          uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
}

std::string HexPreview(const TBytes& bytes) {
  std::string text;
  char hex[4];
  for (size_t i = 0; i < bytes.size() && i < 32; ++i) {
    std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
    text += hex;
  }
  return text;
}
}  // namespace LzTest
