// Reading room-name block files: the open error for everything that can't be
// opened, and reading through the file's buffer.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "roomnames/decode.h"
#include "roomnames/read_room_lines.h"
#include "support/hostile_paths.h"
#include "support/room_lines.h"
#include "support/test_files.h"

namespace {

using testing_support::Block;
using testing_support::Bytes;
using testing_support::Descriptor;
using testing_support::OpenDescriptorCount;
using testing_support::OpenErrorCase;
using testing_support::OpenErrorCases;
using testing_support::TempDir;

class OpenErrorTest : public testing::TestWithParam<OpenErrorCase> {};

TEST_P(OpenErrorTest, RaisesTheOpenErrorBeforeAnyLine) {
  TempDir dir;
  std::vector<std::unique_ptr<Descriptor>> hold;
  const std::string path = GetParam().make(dir, hold);
  const int descriptors = OpenDescriptorCount();
  int lines = 0;
  std::string text = "(opened)";
  try {
    marrowick::ReadRoomLines(path, [&](std::string_view) { ++lines; });
  } catch (const marrowick::OpenError& error) {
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
  EXPECT_THROW(testing_support::ReadAllRoomLines(path), marrowick::OpenError);
}

TEST(ReadRoomLinesTest, PathIsUsedAsBytes) {
  TempDir dir;
  const auto path = dir.Write("caf\xE9 \xFF.srb", Block({{4, "ok"}}));
  EXPECT_THAT(testing_support::ReadAllRoomLines(path), testing::ElementsAre("Room 04: ok"));
}

TEST(ReadRoomLinesTest, SinkThatThrowsLeavesTheFileClosedAndUnlocked) {
  TempDir dir;
  const auto path = dir.Write("rooms.srb", Block({{1, "a"}, {2, "b"}, {3, "c"}}));
  const int descriptors = OpenDescriptorCount();
  int taken = 0;
  struct Stop {};
  EXPECT_THROW(marrowick::ReadRoomLines(path,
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
    EXPECT_EQ(testing_support::ReadAllRoomLines(path), testing_support::DecodeAllRoomLines(bytes))
        << size << " bytes";
  }
}

// The sink appends a room when it gets the last line, after the last read: the
// size is taken again before the reading stops, so that room is read too.
TEST(ReadRoomLinesTest, RoomAppendedAfterTheLastReadIsRead) {
  TempDir dir;
  const Bytes two_rooms = Block({{1, "a"}, {2, "b"}});
  const auto path = dir.Write("rooms.srb", Bytes(two_rooms.begin(), two_rooms.end() - 1));
  std::vector<std::string> lines;
  marrowick::ReadRoomLines(path, [&](std::string_view line) {
    lines.emplace_back(line);
    if (lines.size() == 2) {
      std::ofstream(path, std::ios::binary | std::ios::app)
          .write("\x03\x9C\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 11);
    }
  });
  EXPECT_THAT(lines, testing::ElementsAre("Room 01: a", "Room 02: b", "Room 03: c"));
}

// Reading the process's own memory from address 8, which is never mapped,
// fails with EIO: a real failed read on a regular file. It gives no line, not
// even the first record made up of zeros.
TEST(ReadRoomLinesTest, FailedReadRaisesTheReadErrorWithItsReason) {
  const std::string path = "/proc/self/mem";
  const int descriptors = OpenDescriptorCount();
  int lines = 0;
  try {
    marrowick::ReadRoomLines(path, [&](std::string_view) { ++lines; });
    ADD_FAILURE() << "read without error";
  } catch (const marrowick::ReadError& error) {
    EXPECT_EQ(error.text(), "Cannot read file /proc/self/mem");
    EXPECT_EQ(error.path(), path);
    EXPECT_EQ(error.reason(), EIO);
  } catch (const marrowick::OpenError&) {
    GTEST_SKIP() << path << " can't be opened here";
  }
  EXPECT_EQ(lines, 0);
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

TEST(ReadRoomLinesTest, FileChangedBetweenReadsIsReadAnew) {
  TempDir dir;
  const auto path = dir.Write("rooms.srb", Block({{1, "a"}}));
  EXPECT_THAT(testing_support::ReadAllRoomLines(path), testing::ElementsAre("Room 01: a"));
  dir.Write("rooms.srb", Block({{2, "b"}, {3, "c"}}));
  EXPECT_THAT(testing_support::ReadAllRoomLines(path),
              testing::ElementsAre("Room 02: b", "Room 03: c"));
}

}  // namespace
