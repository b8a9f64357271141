// What each system's large_array.cpp gives the shared growth rule and block
// handling in os/large_array.cpp: how its large blocks are mapped, grown and
// given back. Internal to the OS layer.
#pragma once

#include <cstddef>

#include "os/large_array.h"

namespace marrowick::mapped {

// Past this size a table grows by whole units of it (a 4 KiB page on Linux, a
// 64 KiB reservation granule on Windows).
std::size_t GrowthUnit();
// A fresh block of `bytes` (a BlockBytes() size of at least kLargeFrom), or
// nullptr.
void* Map(std::size_t bytes) noexcept;
// The mapped `block` of `held` bytes, the first `used` of them kept, as a
// block of `bytes`; nullptr, with `block` untouched, when that can't be had.
void* Grow(void* block, std::size_t held, std::size_t used, std::size_t bytes) noexcept;
void Unmap(void* block, std::size_t held) noexcept;
// Gives back the memory of the whole pages in [begin, begin + bytes) where the
// system can; they read as unspecified until written again.
void Discard(void* begin, std::size_t bytes) noexcept;

}  // namespace marrowick::mapped
