// Windows: the file is opened with a share mode of none, so no other program
// can open it while it is read, and one that has it open already makes the
// open fail at once. Names are UTF-8, given to the system as UTF-16.
//
// Nothing is done to keep a large file out of the cache, as Linux does: the
// system cache isn't charged to the program here, and FILE_FLAG_SEQUENTIAL_SCAN
// tells the cache manager the file is read once, front to back.
#include "os/file.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "os/windows/unicode.h"

namespace marrowick {

struct ExclusiveFile::Handle {
  HANDLE file = INVALID_HANDLE_VALUE;
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  ~Handle() {
    if (file != INVALID_HANDLE_VALUE) {
      ::CloseHandle(file);
    }
  }
};

namespace {

// A failure stays one even should the call leave no error code behind.
int Reason() {
  const DWORD error = ::GetLastError();
  return static_cast<int>(error != ERROR_SUCCESS ? error : ERROR_IO_DEVICE);
}

// ReadFile and WriteFile take a 32-bit count.
constexpr std::size_t kLargestCall = std::size_t{1} << 30;

}  // namespace

ExclusiveFile::ExclusiveFile(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}

ExclusiveFile::~ExclusiveFile() = default;

std::unique_ptr<ExclusiveFile> ExclusiveFile::Open(std::string_view path) {
  const std::optional<std::wstring> name = windows::SystemPath(path);
  if (!name) {
    return nullptr;
  }
  auto handle = std::make_unique<Handle>();
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder is refused. Should the name be
  // a named pipe's, SECURITY_ANONYMOUS keeps its server from acting as this
  // program.
  handle->file = ::CreateFileW(name->c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN |
                                   SECURITY_SQOS_PRESENT | SECURITY_ANONYMOUS,
                               nullptr);
  if (handle->file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  // Only a file on a disk: not a device (NUL, CON, COM1), not a pipe, and not
  // a whole volume or drive (\\.\C:), whose handles give no file's
  // information.
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(handle->file) != FILE_TYPE_DISK ||
      !::GetFileInformationByHandle(handle->file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return nullptr;
  }
  handle->volume = info.dwVolumeSerialNumber;
  handle->index_high = info.nFileIndexHigh;
  handle->index_low = info.nFileIndexLow;
  return std::unique_ptr<ExclusiveFile>(new ExclusiveFile(std::move(handle)));
}

bool ExclusiveFile::Seek(std::int64_t offset) {
  LARGE_INTEGER to{};
  to.QuadPart = offset;
  if (!::SetFilePointerEx(handle_->file, to, nullptr, FILE_BEGIN)) {
    last_error_ = Reason();
    return false;
  }
  return true;
}

std::optional<std::size_t> ExclusiveFile::Read(std::span<std::uint8_t> buffer) {
  const auto wanted = static_cast<DWORD>(std::min(buffer.size(), kLargestCall));
  DWORD count = 0;
  if (!::ReadFile(handle_->file, buffer.data(), wanted, &count, nullptr)) {
    last_error_ = Reason();
    return std::nullopt;
  }
  return count;
}

std::optional<std::int64_t> ExclusiveFile::Size() const {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(handle_->file, &size)) {
    last_error_ = Reason();
    return std::nullopt;
  }
  return size.QuadPart;
}

// Standard output open on this file would have made the open fail (its handle
// and a share mode of none exclude each other), so this holds only should the
// file have been opened some other way: a check that costs little.
bool ExclusiveFile::IsStandardOutput() const {
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (output == nullptr || output == INVALID_HANDLE_VALUE ||
      ::GetFileType(output) != FILE_TYPE_DISK) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileInformationByHandle(output, &info) &&
         info.dwVolumeSerialNumber == handle_->volume &&
         info.nFileIndexHigh == handle_->index_high && info.nFileIndexLow == handle_->index_low;
}

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

// A console shows characters in its own code page, not bytes: UTF-16 for it.
int WriteConsoleText(HANDLE handle, std::string_view utf8) {
  // Each call converts and writes whole lines: a split character would be
  // lost. A byte that is no UTF-8 shows as U+FFFD; a NUL (-0) is written.
  if (utf8.size() > kLargestCall) {
    return ERROR_WRITE_FAULT;  // never one piece of lines: they are flushed in far smaller ones
  }
  const int size = static_cast<int>(utf8.size());
  std::wstring text(utf8.size(), L'\0');
  text.resize(static_cast<std::size_t>(
      size == 0 ? 0 : ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, text.data(), size)));
  std::wstring_view left = text;
  while (!left.empty()) {
    // Older consoles refuse a call much over 64 KiB.
    constexpr std::size_t kLargestConsoleCall = 16 * 1024;
    DWORD written = 0;
    if (!::WriteConsoleW(handle, left.data(),
                         static_cast<DWORD>(std::min(left.size(), kLargestConsoleCall)), &written,
                         nullptr)) {
      return Reason();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;
    }
    left.remove_prefix(written);
  }
  return 0;
}

}  // namespace

bool IsCharacterConsole(Stream stream) {
  return IsConsole(
      ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE));
}

int WriteAll(Stream stream, std::string_view bytes) {
  while (!bytes.empty()) {
    const HANDLE handle =
        ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    if (handle == nullptr) {
      return ERROR_INVALID_HANDLE;  // started without one
    }
    if (handle == INVALID_HANDLE_VALUE) {
      return Reason();
    }
    if (IsConsole(handle)) {
      return WriteConsoleText(handle, bytes);
    }
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), kLargestCall)),
                     &written, nullptr)) {
      return Reason();
    }
    if (written == 0) {
      return ERROR_WRITE_FAULT;  // no progress: a non-blocking pipe would spin for ever
    }
    bytes.remove_prefix(written);
  }
  return 0;
}

int WriteProblem(Stream stream) {
  const HANDLE handle =
      ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
  if (handle == nullptr) {
    return ERROR_INVALID_HANDLE;  // started without one
  }
  return handle == INVALID_HANDLE_VALUE ? Reason() : 0;
}

std::string ErrorText(int reason) {
  const auto code = static_cast<DWORD>(reason);
  wchar_t* words = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&words), 0, nullptr);
  if (length == 0 || words == nullptr) {
    return "Unknown error " + std::to_string(code);
  }
  std::string text = windows::Utf8({words, length});
  ::LocalFree(words);
  // "Access is denied.\r\n": a reason goes inside a message, as strerror's do.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  return text;
}

}  // namespace marrowick
