// Files that change under the reader: cut short, grown, or rewritten by another
// thread while they are read. Every read must end, give at least one line, and
// give only lines of the right shape, without leaving a descriptor behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "roomnames/decode.h"
#include "roomnames/read_room_lines.h"
#include "support/room_lines.h"
#include "support/test_files.h"

namespace {

using testing_support::Block;
using testing_support::Bytes;
using testing_support::ManyRooms;
using testing_support::OpenDescriptorCount;
using testing_support::Record;
using testing_support::TempDir;
using Lines = std::vector<std::string>;

// "Room " + the room number as "%.2d" (00 to 255) + ": " + at most nine name
// bytes, none of them NUL (a stored 0xFF is a filler, never a character).
testing::AssertionResult IsRoomLine(std::string_view line) {
  const auto bad = [&] {
    return testing::AssertionFailure() << "not a room line: \"" << line << "\"";
  };
  if (!line.starts_with("Room ")) {
    return bad();
  }
  std::size_t digits = 0;
  int number = 0;
  while (5 + digits < line.size() && line[5 + digits] >= '0' && line[5 + digits] <= '9') {
    number = number * 10 + (line[5 + digits] - '0');
    ++digits;
  }
  if (digits < 2 || digits > 3 || number > 255 || (digits == 3 && line[5] == '0')) {
    return bad();
  }
  const std::string_view rest = line.substr(5 + digits);
  if (!rest.starts_with(": ") || rest.size() > 2 + 9 || rest.find('\0') != std::string_view::npos) {
    return bad();
  }
  return testing::AssertionSuccess();
}

void Append(const std::string& path, const Bytes& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  const ssize_t written = ::write(fd, bytes.data(), bytes.size());
  ::close(fd);
  ASSERT_EQ(written, static_cast<ssize_t>(bytes.size()));
}

// Whether `lines` are what `bytes` cut to some length in [shortest, longest]
// decodes to. A record begun while the file still looked longer and then found
// nothing left to read is allowed to add one empty-record line.
testing::AssertionResult IsDecodingOfSomePrefix(const Lines& lines, const Bytes& bytes,
                                                std::size_t shortest, std::size_t longest) {
  const std::string empty_record = "Room 00: " + std::string(9, '\xFF');
  for (const bool with_empty_record : {false, true}) {
    if (with_empty_record && (lines.size() < 2 || lines.back() != empty_record)) {
      continue;
    }
    const std::size_t count = lines.size() - (with_empty_record ? 1 : 0);
    // Only lengths around the end of the last line's record can give `count` lines.
    const std::size_t around = 8 + 10 * count;
    const std::size_t from = std::max(shortest, around > 22 ? around - 22 : 0);
    const std::size_t to = std::min(longest, around + 2);
    for (std::size_t length = from; length <= to; ++length) {
      Lines expected = testing_support::DecodeAllRoomLines(std::span(bytes.data(), length));
      if (with_empty_record) {
        expected.push_back(empty_record);
      }
      if (expected == lines) {
        return testing::AssertionSuccess();
      }
    }
  }
  return testing::AssertionFailure() << lines.size() << " lines, not those of the first "
                                     << shortest << " to " << longest << " bytes";
}

struct ChangeCase {
  std::string name;
  // Changes the file (which holds ManyRooms) and returns its new size.
  std::function<std::size_t(const std::string& path, Bytes& bytes)> change;
};

std::vector<ChangeCase> ChangeCases() {
  const auto cut_to = [](std::size_t size) {
    return [size](const std::string& path, Bytes&) {
      EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
      return size;
    };
  };
  return {
      {"CutToNothing", cut_to(0)},
      {"CutInsideTheHeader", cut_to(5)},
      {"CutEarlyMidRecord", cut_to(8 + 10 * 100 + 7)},
      {"CutLateMidRecord", cut_to(8 + 10 * 80'000 + 3)},
      {"CutLateOnARecordBoundary", cut_to(8 + 10 * 60'000)},
      {"GrownByRecords",
       [](const std::string& path, Bytes& bytes) {
         const Bytes more = ManyRooms(30'000);
         Append(path, more);
         bytes.insert(bytes.end(), more.begin(), more.end());
         return bytes.size();
       }},
      {"GrownByAHole",
       [](const std::string& path, Bytes& bytes) {
         bytes.resize(bytes.size() + 500'000);
         EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(bytes.size())), 0);
         return bytes.size();
       }},
  };
}

class ChangedWhileReadTest : public testing::TestWithParam<ChangeCase> {};

// The file changes once, right after the first line: the lines are those of
// the file as it was or as it became, or of a length in between, never lines
// repeated, skipped or made up.
TEST_P(ChangedWhileReadTest, LinesAreThoseOfAPrefixOfTheFile) {
  TempDir dir;
  Bytes bytes = ManyRooms(100'000);
  const auto path = dir.Write("changing.srb", bytes);
  const std::size_t size_before = bytes.size();
  std::size_t size_after = 0;
  const int descriptors = OpenDescriptorCount();
  Lines lines;
  marrowick::ReadRoomLines(path, [&](std::string_view line) {
    lines.emplace_back(line);
    if (lines.size() == 1) {
      size_after = GetParam().change(path, bytes);
    }
  });
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
  EXPECT_TRUE(IsDecodingOfSomePrefix(lines, bytes, std::min(size_before, size_after),
                                     std::max(size_before, size_after)));
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedWhileReadTest, testing::ValuesIn(ChangeCases()),
                         [](const auto& info) { return info.param.name; });

// Kernel attribute files claim a page of size and hold a few bytes: the reading
// must end where the reads give nothing more, not go on to the size.
TEST(HostileFileTest, SizeClaimingMoreThanTheFileHoldsEndsWithItsBytes) {
  for (const char* path : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                           "/sys/kernel/mm/transparent_hugepage/enabled"}) {
    struct stat status = {};
    std::ifstream in(path, std::ios::binary);
    if (::stat(path, &status) != 0 || !in) {
      continue;
    }
    const Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (status.st_size < static_cast<off_t>(bytes.size()) + 20) {
      continue;
    }
    EXPECT_TRUE(IsDecodingOfSomePrefix(testing_support::ReadAllRoomLines(path), bytes, bytes.size(),
                                       bytes.size()))
        << path;
    return;
  }
  GTEST_SKIP() << "no kernel attribute file here";
}

// Another thread cuts, grows and appends to the file without pause while it is
// read again and again. Nothing can be said about which lines come out, but
// each read must end with lines of the right shape, and no more of them than
// the largest the file ever was can hold: the reader only moves forward.
TEST(HostileFileTest, FileRewrittenWhileReadEndsEveryRead) {
  constexpr int kReads = 150;
  constexpr off_t kLargest = 400'000;  // more than one read buffer, so reads refill
  constexpr std::size_t kMostLines = (kLargest - 8) / 10 + 2;

  TempDir dir;
  const auto path = dir.Write("rewritten.srb", Block({{1, "first"}}));
  const int descriptors = OpenDescriptorCount();
  std::atomic<int> changes{0};
  {
    // Stopped and joined when the block is left, a failed ASSERT included.
    std::jthread writer([&](const std::stop_token& stop) {
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      std::mt19937 random(20261214);
      Bytes records;
      for (int i = 0; i < 4'000; ++i) {
        const Bytes record = Record(static_cast<std::uint8_t>(i), "rewritten");
        records.insert(records.end(), record.begin(), record.end());
      }
      while (!stop.stop_requested()) {
        struct stat status = {};
        ::fstat(fd, &status);
        const unsigned choice = random() % 4;
        if (choice == 0) {
          // Around the header, where a read starts.
          EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(random() % 20)), 0);
        } else if (choice == 1 || status.st_size >= kLargest - static_cast<off_t>(records.size())) {
          // Shorter, or longer with a hole of zeros.
          EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(random() % kLargest)), 0);
        } else {
          // Records, starting anywhere in a record.
          const std::size_t from = random() % 10;
          const std::size_t count = random() % (records.size() - from);
          EXPECT_EQ(::write(fd, records.data() + from, count), static_cast<ssize_t>(count));
        }
        ++changes;
      }
      ::close(fd);
    });

    for (int read = 0; read < kReads; ++read) {
      // At least one change between reads, so the reads really race the writer.
      for (const int seen = changes.load(); changes.load() == seen;) {
        std::this_thread::yield();
      }
      std::size_t count = 0;
      std::string bad;
      marrowick::ReadRoomLines(path, [&](std::string_view line) {
        ++count;
        if (bad.empty() && !IsRoomLine(line)) {
          bad = line;
        }
      });
      ASSERT_GE(count, 1u) << "read " << read;
      ASSERT_LE(count, kMostLines) << "read " << read;
      ASSERT_TRUE(bad.empty()) << "read " << read << ": " << IsRoomLine(bad).message();
    }
  }
  EXPECT_EQ(OpenDescriptorCount(), descriptors);
}

}  // namespace
