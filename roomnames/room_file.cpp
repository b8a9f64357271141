/*
 * Reads a block file in runs through one buffer, so each Fill() overwrites the run before; the
 * first failure ends all reading.
 */
#include "roomnames/room_file.h"

#include "roomnames/decode.h"
#include "text/messages.h"

namespace marrowick {

RoomFile::RoomFile(std::string_view path) : path_(path), file_(ExclusiveFile::Open(path)) {
  if (!file_) {
    throw OpenError(path);
  }
  // Past the end is fine: the reads then deliver nothing.
  if (!file_->Seek(kHeaderSize)) {
    Fail();
  }
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadSize);
}

std::span<const std::uint8_t> RoomFile::Fill() {
  if (Failed()) {
    return {};
  }
  const auto count = file_->Read({buffer_.get(), kReadSize});
  // Without a size the bytes just read are dropped too, and the call counts as failed.
  const auto size = count ? file_->Size() : std::nullopt;
  if (!size) {
    Fail();
    return {};
  }
  size_ = *size;
  return {buffer_.get(), *count};
}

std::int64_t RoomFile::CurrentSize() {
  if (!Failed()) {
    if (const auto size = file_->Size()) {
      size_ = *size;
    } else {
      Fail();
    }
  }
  // After a failure, the last size learnt, or 0.
  return size_;
}

}  // namespace marrowick
