#include "os/file.h"

#include "os/memory_headroom.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace marrowick {

struct ExclusiveFile::Handle {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  // Pages before this offset have been handed back to the system.
  off_t dropped = 0;
  bool drop_behind = false;
  ~Handle() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};

namespace {

// A failure stays one even should the call leave errno at 0.
int Reason() {
  return errno != 0 ? errno : EIO;
}

// Files smaller than this are kept in the page cache as usual.
constexpr off_t kDropBehindFrom = off_t{32} << 20;
// Pages are handed back this many bytes at a time.
constexpr off_t kDropStep = off_t{8} << 20;

// A file is read once, front to back. When it is too large for the memory left
// to keep it cached as well, the pages read are handed back as the reading goes
// on: in a memory cgroup the cache is charged to the program, so it would fill
// the group to its limit and each new page of the program's own would first
// wait for the kernel to reclaim one.
bool TooLargeToCache(off_t size) {
  return size >= kDropBehindFrom &&
         static_cast<std::uint64_t>(size) > MemoryHeadroom().Now().memory / 4;
}

}  // namespace

ExclusiveFile::ExclusiveFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

ExclusiveFile::~ExclusiveFile() = default;

std::unique_ptr<ExclusiveFile> ExclusiveFile::Open(std::string_view path) {
  const std::string name(path);
  // A NUL would cut the name short and open some other file.
  if (name.find('\0') != std::string::npos) {
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  // O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused below.
  handle->fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (handle->fd < 0) {
    return nullptr;
  }
  struct stat status = {};
  // Linux has no share modes: an exclusive advisory lock stands in for one.
  if (::fstat(handle->fd, &status) != 0 || !S_ISREG(status.st_mode) ||
      ::flock(handle->fd, LOCK_EX | LOCK_NB) != 0) {
    return nullptr;
  }
  handle->device = status.st_dev;
  handle->inode = status.st_ino;
  handle->drop_behind = TooLargeToCache(status.st_size);
  ::posix_fadvise(handle->fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  return std::unique_ptr<ExclusiveFile>(new ExclusiveFile(std::move(handle)));
}

bool ExclusiveFile::Seek(std::int64_t offset) {
  if (::lseek(handle_->fd, offset, SEEK_SET) < 0) {
    last_error_ = Reason();
    return false;
  }
  return true;
}

std::optional<std::size_t> ExclusiveFile::Read(std::span<std::uint8_t> buffer) {
  ssize_t count = 0;
  do {
    count = ::read(handle_->fd, buffer.data(), buffer.size());
  } while (count < 0 && errno == EINTR);
  if (count < 0) {
    last_error_ = Reason();
    return std::nullopt;
  }
  if (handle_->drop_behind) {
    const off_t position = ::lseek(handle_->fd, 0, SEEK_CUR);
    if (position - handle_->dropped >= kDropStep) {
      ::posix_fadvise(handle_->fd, handle_->dropped, position - handle_->dropped,
                      POSIX_FADV_DONTNEED);
      handle_->dropped = position;
    }
  }
  return static_cast<std::size_t>(count);
}

std::optional<std::int64_t> ExclusiveFile::Size() const {
  struct stat status = {};
  if (::fstat(handle_->fd, &status) != 0) {
    last_error_ = Reason();
    return std::nullopt;
  }
  return status.st_size;
}

bool ExclusiveFile::IsStandardOutput() const {
  struct stat status = {};
  return ::fstat(STDOUT_FILENO, &status) == 0 && status.st_dev == handle_->device &&
         status.st_ino == handle_->inode;
}

int WriteAll(Stream stream, std::string_view bytes) {
  const int fd = stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      // Taken at once: anything called later may change errno.
      const int reason = Reason();
      if (reason == EINTR) {
        continue;
      }
      return reason;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

bool IsCharacterConsole(Stream /*stream*/) {
  return false;
}

int WriteProblem(Stream stream) {
  const int flags = ::fcntl(stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO, F_GETFL);
  if (flags < 0) {
    return Reason();
  }
  // Open for reading only (`<&0 >&0` from a terminal's reading end, say):
  // a write would fail with the same reason.
  return (flags & O_ACCMODE) == O_RDONLY ? EBADF : 0;
}

std::string ErrorText(int reason) {
  return std::strerror(reason);
}

}  // namespace marrowick
