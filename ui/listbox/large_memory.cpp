#include "ui/listbox/large_memory.h"

#include <sys/mman.h>

#include <cstdint>

namespace marrowick {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

constexpr std::size_t kPage = 4096;

// What a request of `bytes` maps: whole huge pages from one huge page on.
std::size_t MappedSize(std::size_t bytes) {
  const std::size_t unit = bytes < kHugePage ? kPage : kHugePage;
  return (bytes + unit - 1) & ~(unit - 1);
}

void* Map(std::size_t bytes) {
  void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return memory == MAP_FAILED ? nullptr : memory;
}

}  // namespace

void* AllocateLarge(std::size_t bytes) noexcept {
  const std::size_t size = MappedSize(bytes);
  if (size < bytes) {
    return nullptr;
  }
  if (size < kHugePage) {
    return Map(size);
  }
  // Huge pages need 2 MiB aligned addresses: map a page more, then trim.
  auto* start = static_cast<char*>(Map(size + kHugePage));
  if (start == nullptr) {
    return Map(size);  // short of address space: unaligned will do
  }
  const auto address = reinterpret_cast<std::uintptr_t>(start);
  const std::size_t head = (kHugePage - address % kHugePage) % kHugePage;
  if (head != 0) {
    ::munmap(start, head);
  }
  ::munmap(start + head + size, kHugePage - head);
  char* aligned = start + head;
  ::madvise(aligned, size, MADV_HUGEPAGE);  // a hint: fine if refused
  return aligned;
}

void FreeLarge(void* memory, std::size_t bytes) noexcept {
  if (memory != nullptr) {
    ::munmap(memory, MappedSize(bytes));
  }
}

}  // namespace marrowick
