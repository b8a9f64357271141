// Windows: from 64 KiB on, a block is committed memory at the start of a
// larger reservation of address space, and grows by committing the pages after
// it while the reservation lasts.
//
// Why: Windows can't move pages to other addresses as Linux's mremap does, so
// a block that can't grow where it is must be copied, its old and new copy
// committed at once. Reserving address space takes neither memory nor commit,
// so a block reserves four times its size (twice on a 32-bit system, whose 2 to
// 4 GiB of address space is scarce): it grows in place up to that, and is
// copied only once each time it outgrows it. Short of address space it reserves
// just its size.
//
// The sizes: the system reserves address space in 64 KiB units (its allocation
// granularity) and commits it in 4 KiB pages. Blocks take whole 64 KiB units
// and grow by an eighth, rounded down to whole units and at least one: the rule
// of os/large_array.cpp with 64 KiB where Linux has 4 KiB pages. The unit is
// the smallest the system reserves (large pages need a privilege programs
// don't have): a block that fills its reservation leaves none of it unused,
// and growing costs at most one commit call per 64 KiB.
#include "os/large_array.h"
#include "os/mapped_blocks.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

namespace marrowick {

namespace {

constexpr std::size_t kGranule = std::size_t{64} << 10;
static_assert(kLargeFrom % kGranule == 0, "mapped blocks are whole reservation units");
constexpr std::size_t kReserveTimes = sizeof(void*) >= 8 ? 4 : 2;

// Address space for `bytes` that can grow in place, at its start.
char* Reserve(std::size_t bytes) {
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max() - kGranule;
  if (bytes <= kMost / kReserveTimes) {
    const std::size_t ample = (bytes * kReserveTimes + kGranule - 1) & ~(kGranule - 1);
    if (void* start = ::VirtualAlloc(nullptr, ample, MEM_RESERVE, PAGE_NOACCESS)) {
      return static_cast<char*>(start);
    }
  }
  return static_cast<char*>(::VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS));
}

void* MapLarge(std::size_t bytes) {
  char* const start = Reserve(bytes);
  if (start == nullptr) {
    return nullptr;
  }
  // Committing fails when the system's commit limit is reached.
  if (::VirtualAlloc(start, bytes, MEM_COMMIT, PAGE_READWRITE) == nullptr) {
    ::VirtualFree(start, 0, MEM_RELEASE);
    return nullptr;
  }
  return start;
}

// Whether the `bytes` from `end` on are still reserved, uncommitted, for the
// block at `start`, rather than part of some other allocation or free.
bool ReservedAfter(const char* start, const char* end, std::size_t bytes) {
  MEMORY_BASIC_INFORMATION region{};
  return ::VirtualQuery(end, &region, sizeof region) == sizeof region &&
         region.AllocationBase == start && region.State == MEM_RESERVE &&
         region.RegionSize >= bytes;
}

// A mapped block of `bytes`: the same one grown or cut where its reservation
// allows, or a copy.
void* ResizeMapped(void* block, std::size_t held, std::size_t used, std::size_t bytes) {
  char* const start = static_cast<char*>(block);
  if (bytes <= held) {
    if (bytes < held) {
      ::VirtualFree(start + bytes, held - bytes, MEM_DECOMMIT);
    }
    return block;
  }
  if (ReservedAfter(start, start + held, bytes - held)) {
    // In place, or not at all: a copy would need more commit still.
    return ::VirtualAlloc(start + held, bytes - held, MEM_COMMIT, PAGE_READWRITE) != nullptr
               ? block
               : nullptr;
  }
  void* const fresh = MapLarge(bytes);
  if (fresh == nullptr) {
    return nullptr;
  }
  std::memcpy(fresh, block, used);
  ::VirtualFree(block, 0, MEM_RELEASE);
  return fresh;
}

}  // namespace

std::size_t BlockBytes(std::size_t bytes) {
  if (bytes < kLargeFrom) {
    return bytes;
  }
  return (bytes + kGranule - 1) & ~(kGranule - 1);
}

namespace mapped {

std::size_t GrowthUnit() {
  return kGranule;
}

void* Map(std::size_t bytes) noexcept {
  return MapLarge(bytes);
}

void* Grow(void* block, std::size_t held, std::size_t used, std::size_t bytes) noexcept {
  return ResizeMapped(block, held, used, bytes);
}

void Unmap(void* block, std::size_t /*held*/) noexcept {
  ::VirtualFree(block, 0, MEM_RELEASE);  // a mapped block starts its reservation
}

void Discard(void* begin, std::size_t bytes) noexcept {
  constexpr std::uintptr_t kPage = 4096;
  // Whole pages only: the bytes around them may be someone else's.
  char* const start = static_cast<char*>(begin);
  const std::uintptr_t head = reinterpret_cast<std::uintptr_t>(start) % kPage;
  char* const from = start + (head == 0 ? 0 : kPage - head);
  char* const to = start + bytes - reinterpret_cast<std::uintptr_t>(start + bytes) % kPage;
  if (from < to) {
    // The pages stay committed, so touching them again can't fail; the
    // system takes them back when it needs them, without writing them out.
    ::VirtualAlloc(from, static_cast<std::size_t>(to - from), MEM_RESET, PAGE_READWRITE);
  }
}

}  // namespace mapped

}  // namespace marrowick
