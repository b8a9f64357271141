// The thin part of the reader that touches the file system: opening a room-name
// block file and handing its bytes, from offset 8, to the decoder.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace marrowick {

// An open room-name block file, read-only and held by this reader alone for the
// object's life: an exclusive advisory lock stands in for a share mode of none.
// Only regular files are opened; anything else fails at once, without blocking.
class RoomFile {
 public:
  // What one Fill() reads at most: large enough that a read costs little per
  // record, small enough to sit in L2.
  static constexpr std::size_t kReadSize = std::size_t{256} * 1024;

  // Throws OpenError when the file can't be opened. `path` is used byte for
  // byte, as the operating system's file name.
  explicit RoomFile(std::string_view path);
  ~RoomFile();
  RoomFile(const RoomFile&) = delete;
  RoomFile& operator=(const RoomFile&) = delete;

  const std::string& path() const { return path_; }

  // The next bytes from the reading position; empty at the end of the file and
  // once reading has failed. A failed call is never retried: on a device error
  // that could go on for ever.
  std::span<const std::uint8_t> Fill();
  // The file's size, taken afresh at every Fill() and CurrentSize().
  std::int64_t Size() const { return size_; }
  std::int64_t CurrentSize();
  // Whether reading failed, and the errno of the call that failed.
  bool Failed() const { return error_ != 0; }
  int error() const { return error_; }

  // Whether the open descriptor `fd` (standard output, say) is this same file.
  bool IsSameFileAs(int fd) const;

 private:
  void Fail(int error);

  std::string path_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::int64_t size_ = 0;
  int error_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace marrowick
