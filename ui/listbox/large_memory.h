// Memory for the list's large tables, straight from the system; from 2 MiB
// on in 2 MiB aligned pieces that may be backed by huge pages.
//
// Why: a fresh page costs a fault on first touch, and on a virtual machine
// faults are dear (about 3 ms per MB measured), so filling a list of a million
// lines spent more time faulting than storing. A 2 MiB page takes one fault
// where 4 KiB pages take 512. And when malloc frees a block it had mapped, it
// keeps later blocks up to that size in its heap; the view's per-row tables,
// grown right after a read, would then leave holes there that stay resident.
#pragma once

#include <cstddef>
#include <new>

namespace marrowick {

// Blocks from this size on are mapped; smaller ones come from operator new.
inline constexpr std::size_t kLargeFrom = std::size_t{64} << 10;

// At least `bytes` (rounded up to pages), or nullptr when the system has none.
void* AllocateLarge(std::size_t bytes) noexcept;
// Gives back what AllocateLarge(bytes) returned.
void FreeLarge(void* memory, std::size_t bytes) noexcept;

// Allocates through AllocateLarge from kLargeFrom bytes on.
template <typename T>
class LargeAllocator {
 public:
  using value_type = T;

  LargeAllocator() = default;
  template <typename U>
  explicit LargeAllocator(const LargeAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) {
      throw std::bad_array_new_length();
    }
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeFrom) {
      return static_cast<T*>(::operator new(bytes));
    }
    if (void* memory = AllocateLarge(bytes)) {
      return static_cast<T*>(memory);
    }
    throw std::bad_alloc();
  }

  void deallocate(T* memory, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeFrom) {
      ::operator delete(memory);
    } else {
      FreeLarge(memory, bytes);
    }
  }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const noexcept {
    return true;
  }
};

}  // namespace marrowick
