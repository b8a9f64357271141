// Reading room-name block files: the open error for everything that can't be
// opened, and reading through the file's buffer, on the caller's thread and
// on a worker's.
#if defined(_WIN32)
#include "support/windows_api.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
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

#if defined(_WIN32)
// The fault file system ctest mounts for this program (tests/support/
// fault_fs.py): a file written to its source folder is read through its
// mount, where a name asks for a fault ("eacces-", "eio-N-").
struct FaultFs {
  std::filesystem::path source;
  std::filesystem::path mount;

  // Writes the file `name` to the source; returns its name in the mount.
  std::string Write(const std::string& name, const Bytes& bytes) const {
    std::ofstream(source / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return testing_support::NameOf(mount / name);
  }
};

// The mounted fault file system, or nothing and why not.
std::optional<FaultFs> FindFaultFs(std::string& why) {
  const char* const root = std::getenv("MARROWICK_FAULT_FS");
  if (root == nullptr || *root == '\0') {
    why = "MARROWICK_FAULT_FS is not set: ctest mounts the fault file system and sets it";
    return std::nullopt;
  }
  const std::filesystem::path folder = std::filesystem::path(root).make_preferred();
  const FaultFs fs{folder / "source", folder / "mount"};
  std::error_code error;
  if (std::filesystem::exists(fs.mount / ".mounted", error)) {
    return fs;
  }
  std::ifstream unmounted(folder / "unmounted");
  if (std::getline(unmounted, why) && !why.empty()) {
    why = "the fault file system is not mounted: " + why;
  } else {
    ADD_FAILURE() << "the fault file system is neither mounted at " << fs.mount.string()
                  << " nor says why not";
    why = "no fault file system";
  }
  return std::nullopt;
}

// A file this program may not open: the system refuses it for want of
// access, as it would a file whose access list leaves this user out.
TEST(ReadRoomLinesTest, UnreadableFileGivesTheOpenError) {
  std::string why;
  const std::optional<FaultFs> fs = FindFaultFs(why);
  if (!fs) {
    GTEST_SKIP() << why;
  }
  const std::string path = fs->Write("eacces-secret.srb", Block({{1, "a"}}));
  const HANDLE probe = ::CreateFileW(testing_support::PathOf(path).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  const DWORD refused = ::GetLastError();
  const Descriptor hold(probe);
  ASSERT_EQ(probe, INVALID_HANDLE_VALUE);
  ASSERT_EQ(refused, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    std::string text = "(opened)";
    try {
      ReadAll(way, path);
    } catch (const marrowick::OpenError& error) {
      text = error.text();
    }
    EXPECT_EQ(text, "Cannot open file " + path);
  }
}
#else
// Runs `check` as a user without privileges, and returns what it found wrong
// ("" for nothing), or "skip: " and why it could not run. As root, which
// opens every file, that is a child process dropped to nobody; its answer
// comes back through a pipe.
std::string AsUnprivilegedUser(const std::function<std::string()>& check) {
  if (::geteuid() != 0) {
    return check();
  }
  const passwd* const nobody = ::getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  int answer[2];
  if (::pipe2(answer, O_CLOEXEC) != 0) {
    return std::string("pipe: ") + std::strerror(errno);
  }
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(answer[0]);
    std::string found;
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
      found = std::string("skip: root can't become nobody here: ") + std::strerror(errno);
    } else {
      // Nothing may leave the child but its answer: not even an exception,
      // which would go on to run the rest of the tests in it.
      try {
        found = check();
      } catch (const std::exception& error) {
        found = std::string("threw: ") + error.what();
      } catch (...) {
        found = "threw";
      }
    }
    const ssize_t written = ::write(answer[1], found.data(), found.size());
    ::_exit(written == static_cast<ssize_t>(found.size()) ? 0 : 1);
  }
  ::close(answer[1]);
  std::string found;
  char buffer[256];
  ssize_t count = 0;
  while ((count = ::read(answer[0], buffer, sizeof buffer)) > 0) {
    found.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(answer[0]);
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return "the unprivileged check did not end well (status " + std::to_string(status) + ")";
  }
  return found;
}

// A file without read permission, read by a user whom that keeps out (even
// when the suite runs as root). Beside it a readable file reads, so the
// refusal is the file's own, not the folder's.
TEST(ReadRoomLinesTest, UnreadableFileGivesTheOpenError) {
  TempDir dir;
  ::chmod(dir.path().c_str(), 0755);
  const std::string readable = dir.Write("open.srb", Block({{1, "a"}}));
  const std::string secret = dir.Write("secret.srb", Block({{1, "a"}}));
  ::chmod(secret.c_str(), 0);
  const std::string found = AsUnprivilegedUser([&]() -> std::string {
    if (const Descriptor probe(::open(readable.c_str(), O_RDONLY)); probe.fd < 0) {
      return std::string("skip: the temporary folder is out of an unprivileged user's reach: ") +
             std::strerror(errno);
    }
    if (const Descriptor probe(::open(secret.c_str(), O_RDONLY));
        probe.fd >= 0 || errno != EACCES) {
      return "the system did not refuse the file for want of permission";
    }
    // The worker of Ways() has no thread in a child: a worker of its own.
    marrowick::FileWorker worker;
    std::string wrong;
    for (const bool on_worker : {false, true}) {
      const char* const way = on_worker ? "on a worker: " : "here: ";
      const auto read = [&](const std::string& path) {
        std::vector<std::string> lines;
        const auto sink = [&](std::string_view line) { lines.emplace_back(line); };
        if (on_worker) {
          marrowick::ReadRoomLines(worker, path, sink, [] {});
        } else {
          marrowick::ReadRoomLines(path, sink);
        }
        return lines;
      };
      try {
        if (read(readable) != std::vector<std::string>{"Room 01: a"}) {
          wrong += std::string(way) + "the readable file gave other lines; ";
        }
      } catch (const marrowick::Error& error) {
        wrong += way + error.text() + "; ";
      }
      try {
        read(secret);
        wrong += std::string(way) + "the unreadable file was read; ";
      } catch (const marrowick::OpenError& error) {
        if (error.text() != "Cannot open file " + secret) {
          wrong += way + error.text() + "; ";
        }
      } catch (const marrowick::Error& error) {
        wrong += std::string(way) + "the unreadable file gave " + error.text() + "; ";
      }
    }
    return wrong;
  });
  if (found.starts_with("skip: ")) {
    GTEST_SKIP() << found.substr(6);
  }
  EXPECT_EQ(found, "");
}
#endif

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
  const Bytes two_rooms = Block({{1, "a"}, {2, "b"}});
  const Bytes unclosed(two_rooms.begin(), two_rooms.end() - 1);
#if defined(_WIN32)
  // The share mode keeps every other opener out of the file while it is read,
  // this program's own writer too: the file is read through the fault file
  // system and appended to in its source, which Wine takes for another file.
  std::string why;
  const std::optional<FaultFs> fs = FindFaultFs(why);
  if (!fs) {
    GTEST_SKIP() << why;
  }
  const auto write = [&] { return fs->Write("growing.srb", unclosed); };
  const std::filesystem::path appended = fs->source / "growing.srb";
#else
  TempDir dir;
  const auto write = [&] { return dir.Write("rooms.srb", unclosed); };
  const std::filesystem::path appended = dir.path() / "rooms.srb";
#endif
  for (const ReadWay& way : Ways()) {
    SCOPED_TRACE(way.name);
    const auto path = write();
    std::vector<std::string> lines;
    way.read(path, [&](std::string_view line) {
      lines.emplace_back(line);
      if (lines.size() == 2) {
        std::ofstream(appended, std::ios::binary | std::ios::app)
            .write("\x03\x9C\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 11);
      }
    });
    EXPECT_THAT(lines, testing::ElementsAre("Room 01: a", "Room 02: b", "Room 03: c"));
  }
}

// A read that fails gives the lines of the records read in full before it,
// then the read error with the system's reason; the record it cut short is
// not given, nor, when the first read fails, a first record made up of zeros.
struct FailedReadCase {
  std::string name;
  std::string path;
  std::vector<std::string> lines;
};

TEST(ReadRoomLinesTest, FailedReadRaisesTheReadErrorWithItsReason) {
  std::vector<FailedReadCase> cases;
#if defined(_WIN32)
  // What Wine gives for a read that the file system fails with EIO.
  constexpr int kReason = ERROR_NOT_READY;
  std::string why;
  const std::optional<FaultFs> fs = FindFaultFs(why);
  if (!fs) {
    GTEST_SKIP() << why;
  }
  // Past one read buffer, so that the second read fails and the first gave
  // every record but the one the buffer's end cuts.
  const Bytes rooms = testing_support::ManyRooms(7000);
  constexpr std::size_t kFirstRead = marrowick::RoomFile::kReadSize;
  const std::vector<std::string> all = testing_support::DecodeAllRoomLines(rooms);
  cases.push_back({"first read", fs->Write("eio-0-first.srb", rooms), {}});
  cases.push_back({"second read",
                   fs->Write("eio-" + std::to_string(8 + kFirstRead) + "-second.srb", rooms),
                   {all.begin(), all.begin() + kFirstRead / 10}});
#else
  // Reading the process's own memory from address 8, which is never mapped,
  // fails with EIO: a real failed read on a regular file.
  constexpr int kReason = EIO;
  cases.push_back({"first read", "/proc/self/mem", {}});
#endif
  for (const FailedReadCase& row : cases) {
    for (const ReadWay& way : Ways()) {
      SCOPED_TRACE(row.name + ", read " + way.name);
      const int descriptors = OpenDescriptorCount();
      std::vector<std::string> lines;
      try {
        way.read(row.path, [&](std::string_view line) { lines.emplace_back(line); });
        ADD_FAILURE() << "read without error";
      } catch (const marrowick::ReadError& error) {
        EXPECT_EQ(error.text(), "Cannot read file " + row.path);
        EXPECT_EQ(error.path(), row.path);
        EXPECT_EQ(error.reason(), kReason);
      } catch (const marrowick::OpenError&) {
#if defined(_WIN32)
        ADD_FAILURE() << "the file did not open";
#else
        GTEST_SKIP() << row.path << " can't be opened here";
#endif
      }
      EXPECT_EQ(lines, row.lines);
      EXPECT_EQ(OpenDescriptorCount(), descriptors);
    }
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
