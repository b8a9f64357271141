// Memory for large tables of plain values: small ones from operator new,
// large ones straight from the system, grown by handing the pages over to a
// larger block rather than by copying them (os/linux/large_array.cpp says how
// and why; os/windows/large_array.cpp how Windows, which can't move pages,
// comes close).
//
// A table that doubles by copying needs its old and its new copy at once, so
// near a memory limit it could only ever use half of what is left; grown in
// place, the part not yet written costs address space only, and memory as it
// is filled.
#pragma once

#include <cstddef>
#include <new>
#include <type_traits>

namespace marrowick {

// Blocks from this size on are mapped; smaller ones come from operator new.
inline constexpr std::size_t kLargeFrom = std::size_t{64} << 10;

// What a block asked for with `bytes` really holds: mapped ones are whole
// pages (Linux) or whole 64 KiB units (Windows).
std::size_t BlockBytes(std::size_t bytes);

// The size to grow a block of `held` bytes to when it must hold `needed`:
// twice while it is small and copied, an eighth more (in whole pages, or
// whole 64 KiB units on Windows) once it is mapped and moved. Growing costs
// little then, so it can be often, and a large table holds at most an eighth
// more than it needs.
std::size_t GrownBytes(std::size_t held, std::size_t needed);

// A block of BlockBytes(bytes) bytes holding the first `used` bytes of
// `block` (nullptr when `held` is 0), which is given back. nullptr when the
// system has no memory left; `block` is then untouched.
void* ResizeBlock(void* block, std::size_t held, std::size_t used, std::size_t bytes) noexcept;

// Gives back a block of `held` bytes from ResizeBlock.
void FreeBlock(void* block, std::size_t held) noexcept;

// Gives back the memory of the whole pages inside [begin, begin + bytes),
// which the caller owns every byte of, where the system can: for values that
// are done with while their table lives on. The bytes read as unspecified
// until written again.
void DiscardMemory(void* begin, std::size_t bytes) noexcept;

// A table of plain values that only grows, then is emptied at once.
template <typename T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LargeArray() = default;
  ~LargeArray() { Release(); }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

  // The bytes Reserve(count) would add to those held; 0 when they fit.
  std::size_t GrowthBytes(std::size_t count) const {
    if (count <= capacity_) {
      return 0;
    }
    if (count > kMaxCount) {
      return static_cast<std::size_t>(-1);
    }
    return BlockBytes(GrownBytes(held_, count * sizeof(T))) - held_;
  }

  // Room for `count` values in all. Throws std::bad_alloc with the table as
  // it was.
  void Reserve(std::size_t count) {
    if (count <= capacity_) {
      return;
    }
    if (count > kMaxCount) {
      throw std::bad_alloc();
    }
    const std::size_t bytes = GrownBytes(held_, count * sizeof(T));
    void* block = ResizeBlock(data_, held_, size_ * sizeof(T), bytes);
    if (block == nullptr) {
      throw std::bad_alloc();
    }
    data_ = static_cast<T*>(block);
    held_ = BlockBytes(bytes);
    capacity_ = held_ / sizeof(T);
  }

  // Appends `count` values; room must have been made with Reserve. Returns
  // where they go.
  T* Extend(std::size_t count) {
    T* at = data_ + size_;
    size_ += count;
    return at;
  }
  void PushBack(const T& value) { *Extend(1) = value; }

  // Empties the table and gives its memory back.
  void Release() noexcept {
    FreeBlock(data_, held_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    held_ = 0;
  }

  std::size_t AllocatedBytes() const { return held_; }

 private:
  static constexpr std::size_t kMaxCount = (static_cast<std::size_t>(-1) / 2) / sizeof(T);

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t held_ = 0;  // bytes of the block, which may hold part of one more value
};

}  // namespace marrowick
