// The fixed arrays' one allocation and one release, and the message when memory is short.
#include "sync/engine/fixedarrays.h"

#include <cstdlib>
#include <new>

#include "shared/dialogservices.h"
#include "sync/shell/programstate.h"

namespace {

void* HeapBlock(size_t bytes) { return ::operator new(bytes, std::nothrow); }

TBlockAllocator BlockAllocator = HeapBlock;

}  // namespace

TBlockAllocator SetBlockAllocator(TBlockAllocator allocator) {
  TBlockAllocator previous = BlockAllocator;
  BlockAllocator = allocator != nullptr ? allocator : HeapBlock;
  return previous == HeapBlock ? nullptr : previous;
}

TFixedArray::TFixedArray(int16_t count, uint16_t elementSize) {
  // A block larger than its 16-bit size can state is refused like one the heap cannot
  // give, so that ByteSize never understates what the users of the array index into.
  const long bytes = static_cast<long>(count) * elementSize;
  if (count >= 1 && bytes <= UINT16_MAX) {
    ByteSize = static_cast<uint16_t>(bytes);
    Items = static_cast<uint8_t*>(BlockAllocator(ByteSize));
  }
  if (Items != nullptr) return;
  ByteSize = 0;
  MessageBoxInCurrentLook(nullptr, "Insufficient Memory Available For This Kopl", "Error",
                          MB_ICONSTOP);
  Program.AbortPair = 1;
}

TFixedArray::~TFixedArray() {
  // Blocks from an allocator put in force come from the same heap operator as our own.
  ::operator delete(Items);
}
