// Reading a file that this program alone holds open, and the standard streams:
// the file access the reader and the command need, one implementation per
// system (os/linux/file.cpp, os/windows/file.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace marrowick {

// An existing regular file opened read-only and held by this program alone
// while the object lives: no other opener can have it meanwhile (a share mode
// of none, or what stands in for one). Anything but a regular file is refused
// at once, without blocking.
class ExclusiveFile {
 public:
  // Nothing when the file can't be opened so. On Linux `path` is used byte
  // for byte, as the system's file name; on Windows it is UTF-8, and a path
  // that isn't (or holds a NUL) is refused.
  static std::unique_ptr<ExclusiveFile> Open(std::string_view path);
  ~ExclusiveFile();
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  // Moves the reading position to `offset` from the start; past the end is
  // allowed. False when the system refused.
  bool Seek(std::int64_t offset);
  // Reads up to `buffer.size()` bytes at the reading position: how many were
  // read (0 at the end), or nothing when the system refused.
  std::optional<std::size_t> Read(std::span<std::uint8_t> buffer);
  // The file's size now, or nothing when it can't be taken.
  std::optional<std::int64_t> Size() const;
  // Whether standard output is this very file (`roomnames F >> F`).
  bool IsStandardOutput() const;
  // The reason the last refused call gave, for ErrorText(): the system's own
  // code (errno on Linux, GetLastError() on Windows).
  int LastError() const { return last_error_; }

 private:
  struct Handle;
  explicit ExclusiveFile(std::unique_ptr<Handle> handle);

  std::unique_ptr<Handle> handle_;
  mutable int last_error_ = 0;
};

enum class Stream : std::uint8_t { kOutput, kError };

// Writes all of `bytes` to the stream, bytes unchanged, retrying short
// writes; to a console that takes characters rather than bytes (Windows'),
// the bytes are UTF-8 text, written as its characters. 0, or the reason of
// the write that failed (for ErrorText()).
int WriteAll(Stream stream, std::string_view bytes);

// Whether the stream is a console that is written characters, not bytes
// (Windows'): what goes there must be UTF-8 text. A terminal on Linux takes
// bytes: false there.
bool IsCharacterConsole(Stream stream);

// Why nothing can be written to the stream (closed, say: started with `>&-`),
// for ErrorText(); 0 when it is open for writing. Asked before anything is
// opened: a file opened while standard output is closed would take its place.
int WriteProblem(Stream stream);

// The system's words for a reason a call failed ("No space left on device").
std::string ErrorText(int reason);

}  // namespace marrowick
