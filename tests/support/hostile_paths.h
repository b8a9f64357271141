// Paths that name something that can't be opened as a room-name block, for
// the reader's, the command's and the window's tests alike; free of any test
// framework, so GoogleTest and QtTest tables both take their rows from here.
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace testing_support {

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

struct OpenErrorCase {
  std::string name;
  // Makes the path in `dir`; may keep something alive (a lock, a socket) in `hold`.
  std::function<std::string(const TempDir& dir, std::vector<std::unique_ptr<Descriptor>>& hold)>
      make;
  // Names the row in test listings instead of dumping its bytes.
  friend void PrintTo(const OpenErrorCase& row, std::ostream* out) { *out << row.name; }
};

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

}  // namespace testing_support
