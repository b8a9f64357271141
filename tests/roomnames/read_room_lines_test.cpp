// Reading room-name block files: the open error for everything that can't be
// opened, and reading through the file's buffer.
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "roomnames/decode.h"
#include "roomnames/read_room_lines.h"
#include "support/test_files.h"

namespace {

using testing_support::Block;
using testing_support::Bytes;
using testing_support::OpenDescriptorCount;
using testing_support::TempDir;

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
};

std::vector<OpenErrorCase> OpenErrorCases() {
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
           ADD_FAILURE() << "no socket at " << path;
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

class OpenErrorTest : public testing::TestWithParam<OpenErrorCase> {};

TEST_P(OpenErrorTest, RaisesTheOpenErrorBeforeAnyLine) {
  TempDir dir;
  std::vector<std::unique_ptr<Descriptor>> hold;
  const std::string path = GetParam().make(dir, hold);
  const int descriptors = OpenDescriptorCount();
  int lines = 0;
  std::string text = "(opened)";
  try {
    roomnames::ReadRoomLines(path, [&](std::string_view) { ++lines; });
  } catch (const roomnames::OpenError& error) {
    text = error.text();
    EXPECT_EQ(error.path(), path);
  }
  EXPECT_EQ(text, "Cannot open file " + path);
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenErrorTest, testing::ValuesIn(OpenErrorCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ReadRoomLinesTest, UnreadableFileGivesTheOpenError) {
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads any file";
  }
  TempDir dir;
  const auto path = dir.Write("secret.srb", Block({{1, "a"}}));
  ::chmod(path.c_str(), 0);
  EXPECT_THROW(roomnames::ReadRoomLines(path), roomnames::OpenError);
}

TEST(ReadRoomLinesTest, PathIsUsedAsBytes) {
  TempDir dir;
  const auto path = dir.Write("caf\xE9 \xFF.srb", Block({{4, "ok"}}));
  EXPECT_THAT(roomnames::ReadRoomLines(path), testing::ElementsAre("Room 04: ok"));
}

TEST(ReadRoomLinesTest, SinkThatThrowsLeavesTheFileClosedAndUnlocked) {
  TempDir dir;
  const auto path = dir.Write("rooms.srb", Block({{1, "a"}, {2, "b"}, {3, "c"}}));
  const int descriptors = OpenDescriptorCount();
  int taken = 0;
  struct Stop {};
  EXPECT_THROW(roomnames::ReadRoomLines(path,
                                        [&](std::string_view) {
                                          if (++taken == 2) {
                                            throw Stop{};
                                          }
                                        }),
               Stop);
  EXPECT_EQ(taken, 2);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  const Descriptor other(::open(path.c_str(), O_RDONLY));
  EXPECT_EQ(::flock(other.fd, LOCK_EX | LOCK_NB), 0) << "the reader kept its lock";
}

// Files larger than the reader's buffer, with records split across its
// refills, read as the same bytes decoded in memory.
TEST(ReadRoomLinesTest, FileReadsAsItsBytesDecodedInMemory) {
  TempDir dir;
  std::mt19937 random(20261214);
  for (const std::size_t size : {std::size_t{0}, std::size_t{9}, std::size_t{262'151},
                                 std::size_t{262'144 * 3 + 5}, std::size_t{1'000'003}}) {
    Bytes bytes(size);
    for (auto& byte : bytes) {
      byte = static_cast<std::uint8_t>(random());
    }
    const auto path = dir.Write("random.srb", bytes);
    EXPECT_EQ(roomnames::ReadRoomLines(path), roomnames::DecodeRoomLines(bytes))
        << size << " bytes";
  }
}

TEST(ReadRoomLinesTest, FileChangedBetweenReadsIsReadAnew) {
  TempDir dir;
  const auto path = dir.Write("rooms.srb", Block({{1, "a"}}));
  EXPECT_THAT(roomnames::ReadRoomLines(path), testing::ElementsAre("Room 01: a"));
  dir.Write("rooms.srb", Block({{2, "b"}, {3, "c"}}));
  EXPECT_THAT(roomnames::ReadRoomLines(path), testing::ElementsAre("Room 02: b", "Room 03: c"));
}

}  // namespace
