// Generated inputs and plain reference coders that the LZ tests measure our codec against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace LzTest {
using TBytes = std::vector<uint8_t>;

// Words of an English-like text, same for every run.
TBytes Text(size_t size, uint32_t seed = 1);
TBytes RandomBytes(size_t size, uint32_t seed = 1);
// Runs of repeated bytes, short repeats and noise: the shapes binaries have.
TBytes BinaryLike(size_t size, uint32_t seed = 1);

// The format's decoder in its plainest form: a window of spaces, one byte at a time.
// Gives false when the data is not compressed or stops short of its stated length.
bool ReferenceExpand(const TBytes& file, TBytes& out);
// A greedy encoder that tries every window distance at every position and takes the
// longest match, for comparing sizes.
TBytes GreedyCompress(const TBytes& data);

TBytes Header(uint32_t length, uint8_t lostChar = 0, uint8_t mode = 'A');
std::string HexPreview(const TBytes& bytes);
}  // namespace LzTest
