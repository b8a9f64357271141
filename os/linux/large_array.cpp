// Linux: from 64 KiB on, blocks are mapped, grown with mremap, and asked to be
// backed by huge pages (in 2 MiB aligned pieces) or by small ones, as their
// table chose (os/large_array.h says which costs what).
//
// Why mapped: pages move to a larger block instead of being copied. And when
// malloc frees a block it had mapped, it keeps later blocks up to that size in
// its heap, where holes would stay resident.
#include "os/large_array.h"
#include "os/mapped_blocks.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace marrowick {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kPage = 4096;

void* Map(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

// `bytes` at a 2 MiB aligned address, where huge pages can back each whole
// 2 MiB of it: a huge page more is mapped, then trimmed.
char* MapAligned(std::size_t bytes) {
  auto* start = static_cast<char*>(Map(bytes + kHugePage));
  if (start == nullptr) {
    return nullptr;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
  if (head != 0) {
    ::munmap(start, head);
  }
  ::munmap(start + head + bytes, kHugePage - head);
  return start + head;
}

// Asks for the pages a block should have: a hint, fine if refused. Small
// pages are asked for outright, where the system would otherwise give huge
// ones to every mapping.
void AdvisePages(void* block, std::size_t bytes, Pages pages) {
  ::madvise(block, bytes, pages == Pages::kHuge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
}

void* MapLarge(std::size_t bytes, Pages pages) {
  if (pages == Pages::kSmall) {
    void* memory = Map(bytes);
    if (memory != nullptr) {
      AdvisePages(memory, bytes, pages);
    }
    return memory;
  }
  if (bytes < kHugePage) {
    return Map(bytes);
  }
  void* memory = MapAligned(bytes);
  if (memory == nullptr) {
    memory = Map(bytes);  // short of address space: unaligned will do
  }
  if (memory != nullptr) {
    AdvisePages(memory, bytes, pages);
  }
  return memory;
}

// Moves the pages of a mapped block to a larger mapping.
void* GrowMapped(void* block, std::size_t held, std::size_t bytes, Pages pages) {
  // In place when the addresses after the block are free: nothing moves. A
  // block in huge pages that outgrows 2 MiB moves once, to an aligned place,
  // unless it is there already: a fault in an aligned 2 MiB then takes one
  // huge page.
  const bool aligned = reinterpret_cast<std::uintptr_t>(block) % kHugePage == 0;
  void* grown = MAP_FAILED;
  if (bytes < kHugePage || aligned || pages == Pages::kSmall) {
    grown = ::mremap(block, held, bytes, 0);
  }
  if (grown != MAP_FAILED) {
    return grown;  // a mapping keeps the pages it asked for
  }
  // Elsewhere, 2 MiB aligned so that huge pages move whole. This maps the new
  // size before the old goes, so it needs more address space than the last
  // resort below.
  if (bytes >= kHugePage && pages == Pages::kHuge) {
    if (char* aligned = MapAligned(bytes)) {
      if (::mremap(block, held, held, MREMAP_MAYMOVE | MREMAP_FIXED, aligned) != MAP_FAILED) {
        AdvisePages(aligned, bytes, pages);
        return aligned;
      }
      ::munmap(aligned, bytes);
    }
  }
  grown = ::mremap(block, held, bytes, MREMAP_MAYMOVE);
  return grown == MAP_FAILED ? nullptr : grown;
}

}  // namespace

std::size_t BlockBytes(std::size_t bytes) {
  if (bytes < kLargeFrom) {
    return bytes;
  }
  const std::size_t unit = bytes < kHugePage ? kPage : kHugePage;
  return (bytes + unit - 1) & ~(unit - 1);
}

namespace mapped {

std::size_t GrowthUnit() {
  return kHugePage;
}

void* Map(std::size_t bytes, Pages pages) noexcept {
  return MapLarge(bytes, pages);
}

void* Grow(void* block, std::size_t held, std::size_t /*used*/, std::size_t bytes,
           Pages pages) noexcept {
  // The pages move: what is not used yet costs nothing to take along.
  return GrowMapped(block, held, bytes, pages);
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
