// Linux: from 64 KiB on, blocks are mapped in small pages and grown with
// mremap.
//
// Why mapped: pages move to a larger block instead of being copied. And when
// malloc frees a block it had mapped, it keeps later blocks up to that size in
// its heap, where holes would stay resident.
#include "os/large_array.h"
#include "os/mapped_blocks.h"

#include <sys/mman.h>

#include <cstdint>

namespace marrowick {

namespace {

constexpr std::size_t kPage = 4096;

}  // namespace

std::size_t BlockBytes(std::size_t bytes) {
  if (bytes < kLargeFrom) {
    return bytes;
  }
  return (bytes + kPage - 1) & ~(kPage - 1);
}

namespace mapped {

std::size_t GrowthUnit() {
  return kPage;
}

void* Map(std::size_t bytes) noexcept {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    return nullptr;
  }
  // Small pages are asked for outright, where the system would otherwise give
  // huge ones to every mapping: a fresh huge page costs more to fault in, most
  // of all on a virtual machine that handed freed memory back to its host, and
  // the list's reads are no faster in huge ones. A hint, fine if refused.
  ::madvise(memory, bytes, MADV_NOHUGEPAGE);
  return memory;
}

void* Grow(void* block, std::size_t held, std::size_t /*used*/, std::size_t bytes) noexcept {
  // In place when the addresses after the block are free, elsewhere when not;
  // either way the pages move, and what is not used yet costs nothing to take
  // along. A mapping keeps the pages it asked for.
  void* grown = ::mremap(block, held, bytes, MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

void Unmap(void* block, std::size_t held) noexcept {
  ::munmap(block, held);
}

void Discard(void* begin, std::size_t bytes) noexcept {
  // Whole pages only: the bytes around them may be someone else's.
  char* const start = static_cast<char*>(begin);
  const std::uintptr_t head = reinterpret_cast<std::uintptr_t>(start) % kPage;
  char* const from = start + (head == 0 ? 0 : kPage - head);
  char* const to = start + bytes - reinterpret_cast<std::uintptr_t>(start + bytes) % kPage;
  if (from < to) {
    // Private anonymous pages: freed at once, and zero when touched again.
    ::madvise(from, static_cast<std::size_t>(to - from), MADV_DONTNEED);
  }
}

}  // namespace mapped

}  // namespace marrowick
