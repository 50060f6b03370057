// Any pair text split into Dir1 and Dir2 as the batch list's check does it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sync/shell/pairvalidation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::string dir1, dir2;
  SplitPairText(input.c_str(), dir1, dir2);
  // The split sees the text up to its first zero byte and at most 160 characters of it.
  std::string text = input.substr(0, input.find('\0')).substr(0, 160);
  if (dir1.size() > 79 || dir2.size() > 79) __builtin_trap();
  if (dir1.find(' ') != std::string::npos) __builtin_trap();
  if (text.compare(0, dir1.size(), dir1) != 0) __builtin_trap();
  size_t space = text.find(' ');
  if (space == std::string::npos) {
    if (!dir1.empty() || dir2 != text.substr(0, 79)) __builtin_trap();
  } else if (space <= 79) {
    std::string joined = dir1 + " " + dir2;
    if (text.compare(0, joined.size(), joined) != 0) __builtin_trap();
  }
  return 0;
}
