// The fixed arrays of the file tables and of the subdirectory list: one heap block each,
// sized once at construction.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/fileservices.h"

// An array knows its size in bytes, not its element count: every user keeps its indices
// below the count it made the array with. When the block cannot be had, the constructor
// shows the memory-shortage message and sets AbortPair; the array then has no block.
class TFixedArray {
 public:
  TFixedArray(int16_t count, uint16_t elementSize);
  TFixedArray(const TFixedArray&) = delete;
  TFixedArray& operator=(const TFixedArray&) = delete;
  virtual ~TFixedArray();

  bool HasBlock() const { return Items != nullptr; }

  uint16_t ByteSize = 0;
  uint8_t* Items = nullptr;
};

class TNameArray : public TFixedArray {
 public:
  static constexpr uint16_t ElementSize = MaxNameLength + 1;
  explicit TNameArray(int16_t count) : TFixedArray(count, ElementSize) {}
  char* At(int16_t i) { return reinterpret_cast<char*>(Items + i * ElementSize); }
};

class TLongArray : public TFixedArray {
 public:
  static constexpr uint16_t ElementSize = sizeof(uint32_t);
  explicit TLongArray(int16_t count) : TFixedArray(count, ElementSize) {}
  uint32_t* At(int16_t i) { return reinterpret_cast<uint32_t*>(Items) + i; }
};

// File sizes are 64-bit, so a table's sizes cannot share the 32-bit array of its times.
class TSizeArray : public TFixedArray {
 public:
  static constexpr uint16_t ElementSize = sizeof(int64_t);
  explicit TSizeArray(int16_t count) : TFixedArray(count, ElementSize) {}
  int64_t* At(int16_t i) { return reinterpret_cast<int64_t*>(Items) + i; }
};

class TWordArray : public TFixedArray {
 public:
  static constexpr uint16_t ElementSize = sizeof(uint16_t);
  explicit TWordArray(int16_t count) : TFixedArray(count, ElementSize) {}
  uint16_t* At(int16_t i) { return reinterpret_cast<uint16_t*>(Items) + i; }
};

class TPathArray : public TFixedArray {
 public:
  static constexpr uint16_t ElementSize = MaxPathLength + 1;
  explicit TPathArray(int16_t count) : TFixedArray(count, ElementSize) {}
  char* At(int16_t i) { return reinterpret_cast<char*>(Items + i * ElementSize); }
};

// Where the arrays take their blocks from: an allocator in force may refuse a block, which
// the arrays handle as a shortage of memory; nullptr restores the heap. Returns the
// previous one.
using TBlockAllocator = void* (*)(size_t bytes);
TBlockAllocator SetBlockAllocator(TBlockAllocator allocator);
