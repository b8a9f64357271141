#include "roomnames/room_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "roomnames/decode.h"
#include "roomnames/messages.h"

namespace roomnames {

namespace {

// Large enough that a read costs little per record, small enough to sit in L2.
constexpr std::size_t kBufferSize = std::size_t{256} * 1024;

int OpenRegularFile(std::string_view path) {
  // A NUL would cut the name short and open some other file.
  if (path.find('\0') != std::string_view::npos) {
    return -1;
  }
  const std::string name(path);
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return -1;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

RoomFile::RoomFile(std::string_view path) : fd_(OpenRegularFile(path)) {
  if (fd_ < 0) {
    throw OpenError(path);
  }
  // Past the end is fine: the reads then deliver nothing.
  if (::lseek(fd_, kHeaderSize, SEEK_SET) < 0) {
    failed_ = true;
  }
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
}

RoomFile::~RoomFile() {
  ::close(fd_);
}

std::span<const std::uint8_t> RoomFile::Fill() {
  if (failed_) {
    return {};
  }
  ssize_t count = 0;
  do {
    count = ::read(fd_, buffer_.get(), kBufferSize);
  } while (count < 0 && errno == EINTR);
  struct stat status {};
  if (count < 0 || ::fstat(fd_, &status) != 0) {
    // A failed read delivers nothing and ends the reading: retrying could spin
    // on a device error forever.
    failed_ = true;
    return {};
  }
  size_ = status.st_size;
  return {buffer_.get(), static_cast<std::size_t>(count)};
}

}  // namespace roomnames
