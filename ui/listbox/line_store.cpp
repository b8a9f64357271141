#include "ui/listbox/line_store.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

namespace marrowick {

namespace {

// Room for `more` elements, growing geometrically so that adding stays cheap.
template <typename Vector>
void ReserveMore(Vector& v, std::size_t more) {
  if (v.capacity() - v.size() < more) {
    v.reserve(std::max(v.size() + more, std::max<std::size_t>(16, v.capacity() * 2)));
  }
}

std::size_t LengthSize(std::size_t length) {
  std::size_t size = 1;
  while (length >= 0x80) {
    length >>= 7;
    ++size;
  }
  return size;
}

}  // namespace

LineStore::Position LineStore::Append(std::string_view line) {
  const std::size_t record = LengthSize(line.size()) + line.size();
  std::uint64_t position = end_;
  std::size_t new_block = 0;
  if (record > block_end_ - end_) {
    position = block_end_;
    // Small lists stay small; large ones take a huge page at a time.
    const std::uint64_t block_size = block_bytes_ < kHugeBlock ? kPageSize : kHugeBlock;
    new_block = static_cast<std::size_t>(
        (std::max<std::uint64_t>(record, block_size) + kPageSize - 1) & ~(kPageSize - 1));
  }
  if (position + record > kPositions) {
    throw std::length_error("line store full");
  }

  // Everything that can throw happens before the first change.
  if (new_block != 0) {
    ReserveMore(pages_, new_block / kPageSize);
    ReserveMore(blocks_, 1);
    Block block{nullptr, new_block};
    if (new_block < kLargeFrom) {
      block.bytes = static_cast<char*>(::operator new(new_block));
    } else if ((block.bytes = static_cast<char*>(AllocateLarge(new_block))) == nullptr) {
      throw std::bad_alloc();
    }
    for (std::size_t page = 0; page < new_block / kPageSize; ++page) {
      pages_.push_back(block.bytes + page * kPageSize);
    }
    blocks_.push_back(block);
    block_bytes_ += new_block;
    block_end_ = position + new_block;
  }
  char* at = pages_[position >> kPageBits] + (position & (kPageSize - 1));
  for (std::size_t length = line.size();; length >>= 7) {
    if (length < 0x80) {
      *at++ = static_cast<char>(length);
      break;
    }
    *at++ = static_cast<char>((length & 0x7F) | 0x80);
  }
  if (!line.empty()) {
    std::memcpy(at, line.data(), line.size());
  }
  end_ = position + record;
  ++count_;
  return static_cast<Position>(position);
}

void LineStore::Free(Block block) noexcept {
  if (block.size < kLargeFrom) {
    ::operator delete(block.bytes);
  } else {
    FreeLarge(block.bytes, block.size);
  }
}

void LineStore::Clear() {
  for (const Block& block : blocks_) {
    Free(block);
  }
  // Swapped out rather than cleared so that the memory goes too.
  std::vector<Block>().swap(blocks_);
  std::vector<char*>().swap(pages_);
  count_ = 0;
  end_ = 0;
  block_end_ = 0;
  block_bytes_ = 0;
}

std::size_t LineStore::AllocatedBytes() const {
  return block_bytes_ + blocks_.capacity() * sizeof(blocks_[0]) + pages_.capacity() * sizeof(char*);
}

}  // namespace marrowick
