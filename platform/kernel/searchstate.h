// The listing behind a directory search, taken once at FindFirst.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TSearchState {
  struct TEntry {
    uint8_t Attr = 0;
    uint32_t Time = 0;
    int64_t Size = 0;
    std::string Name;
  };
  std::vector<TEntry> Entries;
  size_t Next = 0;
};
