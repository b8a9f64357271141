// Reading room-name block files: the open error for everything that can't be
// opened, and reading through the file's buffer, on the caller's thread and
// on a worker's.
#if defined(_WIN32)
#include "support/windows_api.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "roomnames/decode.h"
#include "roomnames/read_room_lines.h"
#include "support/hostile_paths.h"
#include "support/room_lines.h"
#include "support/test_files.h"

namespace {

// The two ways to read a path: here, and on a worker's thread with the
// caller waiting (as the windows read). Each test below reads both ways.
struct ReadWay {
  const char* name;
  std::function<void(const std::string& path, const std::function<void(std::string_view)>& sink)>
      read;
};

const std::vector<ReadWay>& Ways() {
  static marrowick::FileWorker worker;
  static const std::vector<ReadWay> ways{
      {"here",
       [](const std::string& path, const std::function<void(std::string_view)>& sink) {
         marrowick::ReadRoomLines(path, sink);
       }},
      {"on a worker",
       [](const std::string& path, const std::function<void(std::string_view)>& sink) {
         marrowick::ReadRoomLines(worker, path, sink, [] {});
       }},
  };
  return ways;
}

std::vector<std::string> ReadAll(const ReadWay& way, const std::string& path) {
  std::vector<std::string> lines;
  way.read(path, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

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
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    const int descriptors = OpenDescriptorCount();
    int lines = 0;
    std::string text = "(opened)";
    try {
      way.read(path, [&](std::string_view) { ++lines; });
    } catch (const marrowick::OpenError& error) {
      text = error.text();
      EXPECT_EQ(error.path(), path);
    }
    EXPECT_EQ(text, "Cannot open file " + path);
    EXPECT_EQ(lines, 0);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, OpenErrorTest, testing::ValuesIn(OpenErrorCases()),
                         [](const auto& info) { return info.param.name; });

TEST(ReadRoomLinesTest, UnreadableFileGivesTheOpenError) {
#if defined(_WIN32)
  GTEST_SKIP() << "Windows decides by a file's access list, which Wine doesn't apply";
#else
  if (::geteuid() == 0) {
    GTEST_SKIP() << "root reads any file";
  }
  TempDir dir;
  const auto path = dir.Write("secret.srb", Block({{1, "a"}}));
  ::chmod(path.c_str(), 0);
  EXPECT_THROW(testing_support::ReadAllRoomLines(path), marrowick::OpenError);
#endif
}

#if defined(_WIN32)
// On Windows a name is UTF-8, and the file opens whatever the ANSI code page
// can spell: these are Cyrillic, Greek and CJK.
TEST(ReadRoomLinesTest, PathIsUtf8) {
  TempDir dir;
  const auto path =
      dir.Write("\xD0\x9A\xD0\xBE\xD0\xBC \xCE\xB1 \xE9\xA4\xA8.srb", Block({{4, "ok"}}));
  EXPECT_THAT(testing_support::ReadAllRoomLines(path), testing::ElementsAre("Room 04: ok"));
}

// Past MAX_PATH, absolute or relative to the current folder.
TEST(ReadRoomLinesTest, PathLongerThanMaxPathOpens) {
  TempDir dir;
  const std::wstring folder(100, L'f');
  // The test's own files through a literal name, which any length may have.
  std::wstring literal = L"\\\\?\\" + dir.path().wstring();
  for (int depth = 0; depth < 3; ++depth) {
    literal += L"\\" + folder;
    ASSERT_TRUE(::CreateDirectoryW(literal.c_str(), nullptr)) << ::GetLastError();
  }
  const Bytes block = Block({{4, "ok"}});
  std::ofstream(std::filesystem::path(literal + L"\\r.srb"), std::ios::binary)
      .write(reinterpret_cast<const char*>(block.data()),
             static_cast<std::streamsize>(block.size()));
  const std::string relative =
      testing_support::NameOf(std::filesystem::path(folder) / folder / folder / "r.srb");
  const std::string absolute = testing_support::NameOf(dir.path()) + "\\" + relative;
  ASSERT_GT(relative.size(), std::size_t{MAX_PATH});

  EXPECT_THAT(testing_support::ReadAllRoomLines(absolute), testing::ElementsAre("Room 04: ok"));
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  std::vector<std::string> lines;
  try {
    lines = testing_support::ReadAllRoomLines(relative);
  } catch (const marrowick::Error& error) {
    ADD_FAILURE() << error.text();
  }
  std::filesystem::current_path(before);
  EXPECT_THAT(lines, testing::ElementsAre("Room 04: ok"));
}
#else
TEST(ReadRoomLinesTest, PathIsUsedAsBytes) {
  TempDir dir;
  const auto path = dir.Write("caf\xE9 \xFF.srb", Block({{4, "ok"}}));
  EXPECT_THAT(testing_support::ReadAllRoomLines(path), testing::ElementsAre("Room 04: ok"));
}
#endif

// Whether this program could have `path` to itself now: the reader holds it
// so while it reads, and not a moment after.
testing::AssertionResult OpensExclusively(const std::string& path) {
#if defined(_WIN32)
  const Descriptor other(::CreateFileW(testing_support::PathOf(path).c_str(), GENERIC_READ, 0,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
  if (other.handle == INVALID_HANDLE_VALUE) {
    return testing::AssertionFailure() << "error " << ::GetLastError();
  }
#else
  const Descriptor other(::open(path.c_str(), O_RDONLY));
  if (::flock(other.fd, LOCK_EX | LOCK_NB) != 0) {
    return testing::AssertionFailure() << std::strerror(errno);
  }
#endif
  return testing::AssertionSuccess();
}

TEST(ReadRoomLinesTest, SinkThatThrowsLeavesTheFileClosedAndUnlocked) {
  TempDir dir;
  const auto path = dir.Write("rooms.srb", Block({{1, "a"}, {2, "b"}, {3, "c"}}));
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    const int descriptors = OpenDescriptorCount();
    int taken = 0;
    struct Stop {};
    EXPECT_THROW(way.read(path,
                          [&](std::string_view) {
                            if (++taken == 2) {
                              throw Stop{};
                            }
                          }),
                 Stop);
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(OpenDescriptorCount(), descriptors);
    EXPECT_TRUE(OpensExclusively(path)) << "the reader kept its hold";
  }
}

#if defined(_WIN32)
// No other program gets in while the file is read, not even one that shares
// it with every other.
TEST(ReadRoomLinesTest, FileIsHeldWhileItIsRead) {
  TempDir dir;
  const auto path = dir.Write("rooms.srb", Block({{1, "a"}, {2, "b"}}));
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    std::vector<bool> held;
    way.read(path, [&](std::string_view) {
      const Descriptor other(::CreateFileW(testing_support::PathOf(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
      held.push_back(other.handle == INVALID_HANDLE_VALUE &&
                     ::GetLastError() == ERROR_SHARING_VIOLATION);
    });
    EXPECT_THAT(held, testing::ElementsAre(true, true));
  }
}
#endif

// Files larger than the reader's buffer, with records split across its
// refills, read as the same bytes decoded in memory: line by line, and a run
// of records at a time for formatting many lines at once (runs hold whole
// records).
TEST(ReadRoomLinesTest, FileReadsAsItsBytesDecodedInMemory) {
  TempDir dir;
  std::mt19937 random(20261214);
  constexpr std::size_t kBuffer = marrowick::RoomFile::kReadSize;
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{9}, kBuffer + 7, kBuffer * 3 + 5, std::size_t{1'000'003}}) {
    Bytes bytes(size);
    for (auto& byte : bytes) {
      byte = static_cast<std::uint8_t>(random());
    }
    const auto path = dir.Write("random.srb", bytes);
    const std::vector<std::string> expected = testing_support::DecodeAllRoomLines(bytes);
    for (const ReadWay& way : Ways()) {
      EXPECT_EQ(ReadAll(way, path), expected) << size << " bytes, read " << way.name;
    }

    std::string lines;
    marrowick::RoomFile file(path);
    marrowick::ReadRoomRecords(file, [&](std::span<const std::uint8_t> records) {
      EXPECT_EQ(records.size() % 10, 0u);
      std::string run(marrowick::RoomLinesSpace(records.size() / 10), '\0');
      run.resize(marrowick::FormatRoomLines(records, '\n', run.data()));
      lines += run;
    });
    std::string joined;
    for (const std::string& line : expected) {
      joined += line + '\n';
    }
    EXPECT_EQ(lines, joined) << size << " bytes, a run of records at a time";
  }
}

// The sink appends a room when it gets the last line, after the last read: the
// size is taken again before the reading stops, so that room is read too.
TEST(ReadRoomLinesTest, RoomAppendedAfterTheLastReadIsRead) {
#if defined(_WIN32)
  GTEST_SKIP() << "nothing can append while the file is read: its share mode keeps writers out";
#endif
  TempDir dir;
  const Bytes two_rooms = Block({{1, "a"}, {2, "b"}});
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    const auto path = dir.Write("rooms.srb", Bytes(two_rooms.begin(), two_rooms.end() - 1));
    std::vector<std::string> lines;
    way.read(path, [&](std::string_view line) {
      lines.emplace_back(line);
      if (lines.size() == 2) {
        std::ofstream(path, std::ios::binary | std::ios::app)
            .write("\x03\x9C\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 11);
      }
    });
    EXPECT_THAT(lines, testing::ElementsAre("Room 01: a", "Room 02: b", "Room 03: c"));
  }
}

// Reading the process's own memory from address 8, which is never mapped,
// fails with EIO: a real failed read on a regular file. It gives no line, not
// even the first record made up of zeros.
TEST(ReadRoomLinesTest, FailedReadRaisesTheReadErrorWithItsReason) {
#if defined(_WIN32)
  GTEST_SKIP() << "no file here whose reads fail (/proc/self/mem is Linux's)";
#endif
  const std::string path = "/proc/self/mem";
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    const int descriptors = OpenDescriptorCount();
    int lines = 0;
    try {
      way.read(path, [&](std::string_view) { ++lines; });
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
}

TEST(ReadRoomLinesTest, FileChangedBetweenReadsIsReadAnew) {
  TempDir dir;
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    const auto path = dir.Write("rooms.srb", Block({{1, "a"}}));
    EXPECT_THAT(ReadAll(way, path), testing::ElementsAre("Room 01: a"));
    dir.Write("rooms.srb", Block({{2, "b"}, {3, "c"}}));
    EXPECT_THAT(ReadAll(way, path), testing::ElementsAre("Room 02: b", "Room 03: c"));
  }
}

}  // namespace
