// A room-name block file as the decoder's byte source: opened as the reader
// must (read-only, held by this reader alone), read in large runs from offset 8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "os/file.h"

namespace marrowick {

class RoomFile {
 public:
  // What one Fill() reads at most: large enough that a read costs little per
  // record, small enough to stay in the processor's cache together with the
  // lines made from it (bench/ has the read's figures).
  static constexpr std::size_t kReadSize = std::size_t{64} * 1024;

  // Throws OpenError when the file can't be opened. `path` is used byte for
  // byte, as the operating system's file name.
  explicit RoomFile(std::string_view path);

  const std::string& path() const { return path_; }

  // The next bytes from the reading position; empty at the end of the file and
  // once reading has failed. A failed call is never retried: on a device error
  // that could go on for ever.
  std::span<const std::uint8_t> Fill();
  // The file's size, taken afresh at every Fill() and CurrentSize().
  std::int64_t Size() const { return size_; }
  std::int64_t CurrentSize();
  // Whether reading failed, and the system's reason (see ErrorText()).
  bool Failed() const { return error_ != 0; }
  int error() const { return error_; }

  // Whether standard output is this same file.
  bool IsStandardOutput() const { return file_->IsStandardOutput(); }

 private:
  void Fail() { error_ = file_->LastError(); }

  std::string path_;
  std::unique_ptr<ExclusiveFile> file_;
  std::int64_t size_ = 0;
  int error_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
};

}  // namespace marrowick
