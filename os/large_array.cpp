// The growth rule and the move between small and mapped blocks, the same on
// every system; how large blocks are mapped is each system's (mapped_blocks.h).
#include "os/large_array.h"

#include <algorithm>
#include <cstring>

#include "os/mapped_blocks.h"

namespace marrowick {

namespace {

// A table's first block: a few lines' worth, so that small lists stay small.
constexpr std::size_t kFirstBlock = 64;

}  // namespace

std::size_t GrownBytes(std::size_t held, std::size_t needed) {
  const std::size_t unit = mapped::GrowthUnit();
  std::size_t grown = held < kLargeFrom ? std::max(held * 2, kFirstBlock) : held + held / 8;
  if (grown >= unit) {
    // Whole units, rounded down: past one unit a table grows by at least one,
    // and crossing the first doesn't double it.
    grown = std::max(grown & ~(unit - 1), (held & ~(unit - 1)) + unit);
  }
  return std::max(grown, needed);
}

void* ResizeBlock(void* block, std::size_t held, std::size_t used, std::size_t bytes) noexcept {
  const std::size_t size = BlockBytes(bytes);
  if (size < bytes) {
    return nullptr;  // no such size
  }
  if (held >= kLargeFrom && size >= kLargeFrom) {
    return mapped::Grow(block, held, used, size);
  }
  void* fresh = size < kLargeFrom ? ::operator new(size, std::nothrow) : mapped::Map(size);
  if (fresh == nullptr) {
    return nullptr;
  }
  if (used != 0) {
    std::memcpy(fresh, block, used);
  }
  FreeBlock(block, held);
  return fresh;
}

void DiscardMemory(void* begin, std::size_t bytes) noexcept {
  mapped::Discard(begin, bytes);
}

void FreeBlock(void* block, std::size_t held) noexcept {
  if (block == nullptr) {
    return;
  }
  if (held < kLargeFrom) {
    ::operator delete(block);
  } else {
    mapped::Unmap(block, held);
  }
}

}  // namespace marrowick
