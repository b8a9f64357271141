// Paths that name something that can't be opened as a room-name block, for
// the reader's, the command's and the window's tests alike; free of any test
// framework, so GoogleTest and QtTest tables both take their rows from here.
#pragma once

#if defined(_WIN32)
#include "support/windows_api.h"
#else
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace testing_support {

#if defined(_WIN32)
// A handle closed with the object.
struct Descriptor {
  HANDLE handle;
  explicit Descriptor(HANDLE value) : handle(value) {}
  ~Descriptor() {
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr) {
      ::CloseHandle(handle);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
};

// `path` opened for reading with the given share mode, as another program
// would hold it.
inline std::unique_ptr<Descriptor> OpenShared(const std::string& path, DWORD share) {
  return std::make_unique<Descriptor>(
      ::CreateFileW(PathOf(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
}
#else
// A file descriptor closed with the object.
struct Descriptor {
  int fd;
  explicit Descriptor(int value) : fd(value) {}
  ~Descriptor() {
    if (fd >= 0) {
      ::close(fd);
    }
  }
};
#endif

struct OpenErrorCase {
  std::string name;
  // Makes the path in `dir`; may keep something alive (a lock, a socket) in `hold`.
  std::function<std::string(const TempDir& dir, std::vector<std::unique_ptr<Descriptor>>& hold)>
      make;
  // Names the row in test listings instead of dumping its bytes.
  friend void PrintTo(const OpenErrorCase& row, std::ostream* out) { *out << row.name; }
};

#if defined(_WIN32)
inline std::vector<OpenErrorCase> OpenErrorCases() {
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  return {
      {"Missing", [](const TempDir& dir, auto&) { return NameOf(dir.path() / "missing.srb"); }},
      {"EmptyPath", [](const TempDir&, auto&) { return std::string(); }},
      {"Directory", [](const TempDir& dir, auto&) { return NameOf(dir.path()); }},
      {"NulDevice", [](const TempDir&, auto&) { return std::string("NUL"); }},
      {"Console", [](const TempDir&, auto&) { return std::string("CON"); }},
      {"SerialPort", [](const TempDir&, auto&) { return std::string("COM1"); }},
      {"Volume", [](const TempDir&, auto&) { return std::string("\\\\.\\C:"); }},
      {"NamedPipe",
       [](const TempDir&, auto& hold) {
         const std::string path =
             "\\\\.\\pipe\\marrowick-" + std::to_string(std::random_device()());
         auto pipe = std::make_unique<Descriptor>(::CreateNamedPipeW(
             PathOf(path).c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr));
         if (pipe->handle == INVALID_HANDLE_VALUE) {
           throw std::runtime_error("no pipe at " + path);
         }
         hold.push_back(std::move(pipe));
         return path;
       }},
      // Were the name's bytes taken in the ANSI code page, or made UTF-8 by
      // replacing what isn't, they would name a file that exists.
      {"NotUtf8",
       [](const TempDir& dir, auto&) {
         dir.Write("caf\xC3\xA9\xC3\xBF.srb", Block({{1, "a"}}));
         dir.Write("caf\xEF\xBF\xBD\xEF\xBF\xBD.srb", Block({{1, "a"}}));
         return NameOf(dir.path()) + "\\caf\xE9\xFF.srb";
       }},
      {"EmbeddedNul",
       [](const TempDir& dir, auto&) {
         // Up to the NUL it names a file that exists: it must not be opened.
         return dir.Write("real.srb", Block({{1, "a"}})) + std::string(1, '\0') + "x";
       }},
      {"HeldWithoutSharing",
       [](const TempDir& dir, auto& hold) {
         auto path = dir.Write("held.srb", Block({{1, "a"}}));
         hold.push_back(OpenShared(path, 0));
         return path;
       }},
      // Only a share mode of none keeps out a holder that shares everything.
      {"HeldByAReaderSharingAll",
       [kShareAll](const TempDir& dir, auto& hold) {
         auto path = dir.Write("held.srb", Block({{1, "a"}}));
         hold.push_back(OpenShared(path, kShareAll));
         return path;
       }},
  };
}
#else
inline std::vector<OpenErrorCase> OpenErrorCases() {
  return {
      {"Missing", [](const TempDir& dir, auto&) { return (dir.path() / "missing.srb").string(); }},
      {"EmptyPath", [](const TempDir&, auto&) { return std::string(); }},
      {"Directory", [](const TempDir& dir, auto&) { return dir.path().string(); }},
      {"FifoWithoutWriter",
       [](const TempDir& dir, auto&) {
         auto path = (dir.path() / "fifo").string();
         ::mkfifo(path.c_str(), 0600);
         return path;
       }},
      {"FifoWithWriter",
       [](const TempDir& dir, auto& hold) {
         auto path = (dir.path() / "fifo").string();
         ::mkfifo(path.c_str(), 0600);
         // A reader end keeps the non-blocking writer's open from failing.
         hold.push_back(std::make_unique<Descriptor>(::open(path.c_str(), O_RDONLY | O_NONBLOCK)));
         hold.push_back(std::make_unique<Descriptor>(::open(path.c_str(), O_WRONLY | O_NONBLOCK)));
         return path;
       }},
      {"UnixSocket",
       [](const TempDir& dir, auto& hold) {
         auto path = (dir.path() / "socket").string();
         auto socket = std::make_unique<Descriptor>(::socket(AF_UNIX, SOCK_STREAM, 0));
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         path.copy(address.sun_path, sizeof(address.sun_path) - 1);
         if (::bind(socket->fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) !=
                 0 ||
             ::listen(socket->fd, 1) != 0) {
           throw std::runtime_error("no socket at " + path);
         }
         hold.push_back(std::move(socket));
         return path;
       }},
      {"DevNull", [](const TempDir&, auto&) { return std::string("/dev/null"); }},
      {"DevZero", [](const TempDir&, auto&) { return std::string("/dev/zero"); }},
      {"SymlinkLoop",
       [](const TempDir& dir, auto&) {
         auto path = (dir.path() / "loop").string();
         ::symlink(path.c_str(), path.c_str());
         return path;
       }},
      {"LongerThanPathMax",
       [](const TempDir& dir, auto&) {
         return (dir.path() / std::string(PATH_MAX + 10, 'a')).string();
       }},
      {"NotUtf8AndMissing",
       [](const TempDir& dir, auto&) { return (dir.path() / "caf\xE9\xFF.srb").string(); }},
      {"EmbeddedNul",
       [](const TempDir& dir, auto&) {
         // Up to the NUL it names a file that exists: it must not be opened.
         dir.Write("real.srb", Block({{1, "a"}}));
         return (dir.path() / "real.srb").string() + std::string(1, '\0') + "x";
       }},
      {"LockedByAnotherHolder",
       [](const TempDir& dir, auto& hold) {
         auto path = dir.Write("locked.srb", Block({{1, "a"}}));
         auto other = std::make_unique<Descriptor>(::open(path.c_str(), O_RDONLY));
         ::flock(other->fd, LOCK_SH);
         hold.push_back(std::move(other));
         return path;
       }},
  };
}
#endif

}  // namespace testing_support
