// The bytes of the list's lines, in the order they were added.
//
// Lines are packed end to end in one table, each as its length (one byte)
// followed by its bytes. A line is named by its 32-bit position in the table,
// so the store holds up to 4 GiB and needs no index of its own: a ~19-byte
// room line costs 20 bytes here, plus the 4 bytes of its position wherever the
// line is listed. The table grows by moving its pages (os/large_array.h), so a
// position stays valid but the address of a line's bytes may change when a
// line is added.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "os/large_array.h"

namespace marrowick {

// A hint to bring the bytes at `address` into the cache; nothing where the
// compiler has no such hint.
inline void PrefetchAddress(const void* address) {
#if defined(__GNUC__)
  __builtin_prefetch(address);
#else
  (void)address;
#endif
}

class LineStore {
 public:
  // Where a line is stored. Lines added later are at higher positions.
  using Position = std::uint32_t;

  // The longest line the store takes: its length is one byte. Room lines are
  // at most 19 bytes.
  static constexpr std::size_t kMaxLineBytes = 255;

  // The bytes of the line at `position`; valid until the next Append() or
  // Clear().
  std::string_view Line(Position position) const {
    const char* at = bytes_.data() + position;
    return {at + 1, static_cast<std::uint8_t>(*at)};
  }

  // Asks for the line at `position` to be brought into the cache, for a
  // Line() soon after.
  void Prefetch(Position position) const { PrefetchAddress(bytes_.data() + position); }

  // The bytes Append() of a line of `length` bytes would add to those held; 0
  // when it fits.
  std::size_t GrowthBytes(std::size_t length) const {
    return bytes_.GrowthBytes(bytes_.size() + RecordBytes(length));
  }

  // Adds a line of at most kMaxLineBytes and returns its position. Throws
  // std::bad_alloc when memory runs out and std::length_error when the
  // positions do or the line is too long; either way nothing changed.
  Position Append(std::string_view line) {
    const std::size_t position = bytes_.size();
    const std::size_t record = RecordBytes(line.size());
    if (line.size() > kMaxLineBytes || position + record > kPositions) {
      RefuseLine(line.size());
    }
    bytes_.Reserve(position + record);  // the one step that can fail
    char* at = bytes_.Extend(record);
    *at = static_cast<char>(line.size());
    CopyShort(at + 1, line);
    return static_cast<Position>(position);
  }

  // Removes every line and gives the memory back.
  void Clear();

  // The bytes of the lines held, one more for each line.
  std::size_t Bytes() const { return bytes_.size(); }
  // The highest byte value of the table's bytes [from, to) (up to Bytes()),
  // lengths included.
  std::uint8_t HighestByte(std::size_t from, std::size_t to) const;

  // Memory held, in bytes.
  std::size_t AllocatedBytes() const { return bytes_.AllocatedBytes(); }

  // The bytes a line of `length` bytes takes here.
  static constexpr std::size_t RecordBytes(std::size_t length) { return length + 1; }

 private:
  static constexpr std::uint64_t kPositions = std::uint64_t{1} << 32;

  [[noreturn]] static void RefuseLine(std::size_t length);

  // Copies the line's bytes without a call for lines as short as rooms': two
  // copies of a fixed size that may overlap.
  static void CopyShort(char* to, std::string_view line) {
    const char* from = line.data();
    const std::size_t n = line.size();
    if (n >= 16 && n <= 32) {
      std::memcpy(to, from, 16);
      std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8 && n < 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n != 0) {
      std::memcpy(to, from, n);
    }
  }

  LargeArray<char> bytes_;
};

}  // namespace marrowick
