// The bytes of the list's lines, in the order they were added.
//
// Lines are packed end to end, each as its length (LEB128: one byte below 128)
// followed by its bytes, into blocks that never move: adding a line never
// copies what is stored, a line's bytes stay put until Clear(), and memory
// grows by one block at a time instead of doubling. Blocks are 64 KiB for the
// first 2 MiB, then 2 MiB (see large_memory.h). A line is named by its 32-bit
// position in the blocks laid end to end, so the store holds up to 4 GiB and
// needs no table of its own: a ~19-byte line costs 20 bytes here, plus the
// 4 bytes of its position wherever the line is listed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/listbox/large_memory.h"

namespace marrowick {

class LineStore {
 public:
  // Where a line is stored. Lines added later are at higher positions.
  using Position = std::uint32_t;

  LineStore() = default;
  ~LineStore() { Clear(); }
  LineStore(const LineStore&) = delete;
  LineStore& operator=(const LineStore&) = delete;

  std::size_t Size() const { return count_; }

  std::string_view Line(Position position) const {
    const char* at = pages_[position >> kPageBits] + (position & (kPageSize - 1));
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

  // Adds a line and returns its position. Throws std::bad_alloc when memory
  // runs out and std::length_error when the positions do; either way nothing
  // changed.
  Position Append(std::string_view line);

  // Removes every line and gives the memory back.
  void Clear();

  // Memory held, in bytes.
  std::size_t AllocatedBytes() const;

 private:
  static constexpr int kPageBits = 16;
  static constexpr std::uint64_t kPageSize = std::uint64_t{1} << kPageBits;
  static constexpr std::uint64_t kPositions = std::uint64_t{1} << 32;
  static constexpr std::uint64_t kHugeBlock = std::uint64_t{2} << 20;

  struct Block {
    char* bytes;
    std::size_t size;
  };
  static void Free(Block block) noexcept;

  std::vector<Block> blocks_;
  // Where each 64 KiB page of positions is; a block of several pages (for a
  // line longer than a page) appears once per page.
  std::vector<char*> pages_;
  std::size_t count_ = 0;
  std::uint64_t end_ = 0;        // next free position
  std::uint64_t block_end_ = 0;  // end of the last block's positions
  std::size_t block_bytes_ = 0;
};

}  // namespace marrowick
