// The bytes of the list's lines, in the order they were added.
//
// Lines are packed end to end in one table, each as its length (LEB128: one
// byte below 128) followed by its bytes. A line is named by its 32-bit
// position in the table, so the store holds up to 4 GiB and needs no index of
// its own: a ~19-byte line costs 20 bytes here, plus the 4 bytes of its
// position wherever the line is listed. The table grows by moving its pages
// (large_memory.h), so a position stays valid but the address of a line's
// bytes may change when a line is added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/listbox/large_memory.h"

namespace marrowick {

class LineStore {
 public:
  // Where a line is stored. Lines added later are at higher positions.
  using Position = std::uint32_t;

  std::size_t Size() const { return count_; }

  // The bytes of the line at `position`; valid until the next Append() or
  // Clear().
  std::string_view Line(Position position) const {
    const char* at = bytes_.data() + position;
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
      const auto byte = static_cast<std::uint8_t>(*at++);
      length |= static_cast<std::size_t>(byte & 0x7F) << shift;
      if (byte < 0x80) {
        break;
      }
    }
    return {at, length};
  }

  // The bytes Append() of a line of `length` bytes would add to those held; 0
  // when it fits.
  std::size_t GrowthBytes(std::size_t length) const {
    return bytes_.GrowthBytes(bytes_.size() + RecordBytes(length));
  }

  // Adds a line and returns its position. Throws std::bad_alloc when memory
  // runs out and std::length_error when the positions do; either way nothing
  // changed.
  Position Append(std::string_view line);

  // Removes every line and gives the memory back.
  void Clear();

  // Memory held, in bytes.
  std::size_t AllocatedBytes() const { return bytes_.AllocatedBytes(); }

  // The bytes a line of `length` bytes takes here.
  static std::size_t RecordBytes(std::size_t length) {
    std::size_t size = length + 1;
    for (; length >= 0x80; length >>= 7) {
      ++size;
    }
    return size;
  }

 private:
  LargeArray<char> bytes_;
  std::size_t count_ = 0;
};

}  // namespace marrowick
