// The thin part of the reader that touches the file system: opening a room-name
// block file and handing its bytes, from offset 8, to the decoder.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace roomnames {

// An open room-name block file, read-only and held by this reader alone for the
// object's life: an exclusive advisory lock stands in for a share mode of none.
// Only regular files are opened; anything else fails at once, without blocking.
class RoomFile {
 public:
  // Throws OpenError when the file can't be opened. `path` is used byte for
  // byte, as the operating system's file name.
  explicit RoomFile(std::string_view path);
  ~RoomFile();
  RoomFile(const RoomFile&) = delete;
  RoomFile& operator=(const RoomFile&) = delete;

  // The next bytes from the reading position; empty at the end of the file and
  // after a failed read, which ends the reading as the end of the file would.
  std::span<const std::uint8_t> Fill();
  // The file's size, taken afresh at every Fill().
  std::int64_t Size() const { return size_; }

 private:
  int fd_;
  std::int64_t size_ = 0;
  bool failed_ = false;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace roomnames
