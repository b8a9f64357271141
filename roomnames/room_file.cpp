#include "roomnames/room_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "roomnames/decode.h"
#include "text/messages.h"

namespace marrowick {

namespace {

// The descriptor, or -1; `status` is filled in for an open file.
int OpenRegularFile(const std::string& path, struct stat& status) {
  // A NUL would cut the name short and open some other file.
  if (path.find('\0') != std::string::npos) {
    return -1;
  }
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return -1;
  }
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

RoomFile::RoomFile(std::string_view path) : path_(path) {
  struct stat status {};
  fd_ = OpenRegularFile(path_, status);
  if (fd_ < 0) {
    throw OpenError(path);
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
  // Past the end is fine: the reads then deliver nothing.
  if (::lseek(fd_, kHeaderSize, SEEK_SET) < 0) {
    Fail(errno);
  }
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
  buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(kReadSize);
}

RoomFile::~RoomFile() {
  ::close(fd_);
}

void RoomFile::Fail(int error) {
  // A failure stays one even should the call leave errno at 0.
  error_ = error != 0 ? error : EIO;
}

std::span<const std::uint8_t> RoomFile::Fill() {
  if (Failed()) {
    return {};
  }
  ssize_t count = 0;
  do {
    count = ::read(fd_, buffer_.get(), kReadSize);
  } while (count < 0 && errno == EINTR);
  struct stat status {};
  if (count < 0 || ::fstat(fd_, &status) != 0) {
    Fail(errno);
    return {};
  }
  size_ = status.st_size;
  return {buffer_.get(), static_cast<std::size_t>(count)};
}

std::int64_t RoomFile::CurrentSize() {
  struct stat status {};
  if (!Failed()) {
    if (::fstat(fd_, &status) == 0) {
      size_ = status.st_size;
    } else {
      Fail(errno);
    }
  }
  return size_;
}

bool RoomFile::IsSameFileAs(int fd) const {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && status.st_dev == device_ && status.st_ino == inode_;
}

}  // namespace marrowick
