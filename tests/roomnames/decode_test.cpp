// Decoding a block held in memory: every shape of block the reader must cope with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "roomnames/decode.h"
#include "support/room_lines.h"
#include "support/test_files.h"

namespace {

using testing_support::Block;
using testing_support::Bytes;
using testing_support::Record;
using Lines = std::vector<std::string>;

const std::string kNineMissing(9, '\xFF');  // name bytes past the end read as 0

struct DecodeCase {
  std::string name;
  Bytes block;
  Lines expected;
  // Names the row in test listings instead of dumping its bytes.
  friend void PrintTo(const DecodeCase& row, std::ostream* out) { *out << row.name; }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) {
    all.insert(all.end(), part.begin(), part.end());
  }
  return all;
}

const Bytes kHeader(8, 0x55);

std::vector<DecodeCase> DecodeCases() {
  const Bytes two_rooms = Block({{12, "ab"}, {3, "HH"}});
  return {
      {"WellFormed", two_rooms, {"Room 12: ab", "Room 03: HH"}},
      {"NoClosingByte",
       Bytes(two_rooms.begin(), two_rooms.end() - 1),
       {"Room 12: ab", "Room 03: HH"}},
      {"ClosingByteNeverRead", Concat({kHeader, Record(1, "x"), {0x99}}), {"Room 01: x"}},
      {"NineBytes", Concat({kHeader, {42}}), {"Room 42: " + kNineMissing}},
      {"EmptyFile", {}, {"Room 00: " + kNineMissing}},
      {"OneByte", {7}, {"Room 00: " + kNineMissing}},
      {"HeaderOnly", kHeader, {"Room 00: " + kNineMissing}},
      {"FillerInTheMiddle",
       Concat({kHeader, {5, 0x9E, 0xFF, 0x9D, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0}}),
       {"Room 05: ab"}},
      {"StoredZeroIsCharacterFF",
       Concat({kHeader, {5, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00}, {0}}),
       {"Room 05: \xFF\xFF"}},
      {"EmptyNameEndsInBlank", Block({{8, ""}}), {"Room 08: "}},
      {"FullNineByteName", Block({{8, "Ballroom9"}}), {"Room 08: Ballroom9"}},
      // The first eight name bytes fill a word with no filler; the ninth decides.
      {"EightByteName", Block({{8, "Ballroom"}}), {"Room 08: Ballroom"}},
      {"NameKeepsBlanks", Block({{8, " a b "}}), {"Room 08:  a b "}},
      {"RoomNumbers",
       Block({{0, "a"}, {9, "b"}, {10, "c"}, {99, "d"}, {100, "e"}, {255, "f"}}),
       {"Room 00: a", "Room 09: b", "Room 10: c", "Room 99: d", "Room 100: e", "Room 255: f"}},
      {"DuplicatesAndDisorderInFileOrder",
       Block({{7, "x"}, {3, "y"}, {7, "x"}, {3, "a"}}),
       {"Room 07: x", "Room 03: y", "Room 07: x", "Room 03: a"}},
      {"AnyNameByte",
       Concat({kHeader, {1, 0xF5, 0x7F, 0x01, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0}}),
       {"Room 01: \x0A\x80\xFE\x01"}},
  };
}

class DecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesTheLinesInBlockOrder) {
  EXPECT_EQ(testing_support::DecodeAllRoomLines(GetParam().block), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, DecodeTest, testing::ValuesIn(DecodeCases()),
                         [](const auto& info) { return info.param.name; });

// 8 + 10*N + r bytes: r = 1 is the closing byte; r = 2..9 is a torn record whose
// missing name bytes read as 0, that is character 0xFF.
class TornRecordTest : public testing::TestWithParam<int> {};

TEST_P(TornRecordTest, TornLastRecordStillGivesALine) {
  const int r = GetParam();
  const Bytes torn = Record(77, "abcdefgh");
  for (const int n : {0, 1}) {
    SCOPED_TRACE("whole rooms before it: " + std::to_string(n));
    Bytes block = n == 0 ? kHeader : Concat({kHeader, Record(1, "one")});
    block.insert(block.end(), torn.begin(), torn.begin() + r);

    Lines expected = n == 0 ? Lines{} : Lines{"Room 01: one"};
    if (r >= 2) {
      expected.push_back("Room 77: " + std::string("abcdefgh", r - 1) +
                         std::string(10 - r, '\xFF'));
    } else if (n == 0) {
      // Nine bytes: the first record is always decoded.
      expected.push_back("Room 77: " + kNineMissing);
    }
    EXPECT_EQ(testing_support::DecodeAllRoomLines(block), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Remainder, TornRecordTest, testing::Range(1, 10),
                         [](const auto& info) { return "r" + std::to_string(info.param); });

TEST(DecodeTest, HeaderBytesNeverMatter) {
  Bytes block = Block({{12, "ab"}, {3, "HH"}});
  const Lines expected = testing_support::DecodeAllRoomLines(block);
  for (const std::uint8_t fill : {0x00, 0xFF, 0x5A}) {
    std::fill(block.begin(), block.begin() + 8, fill);
    EXPECT_EQ(testing_support::DecodeAllRoomLines(block), expected);
  }
}

// A block handed over as a file hands it over: a few bytes a read, with the
// size as of the latest read. Reading can be made to fail, and bytes can be
// appended to the block just after a read.
class FakeFile {
 public:
  FakeFile(const Bytes& block, std::size_t step) : block_(block), step_(step) {}

  // The read after `count` bytes past the header fails, at the end of the
  // data too, as an injected EIO would.
  void FailAfter(std::size_t count) { fail_after_ = count; }
  // `more` joins the block the first time its size is taken afresh.
  void AppendBeforeTheSizeIsTakenAfresh(const Bytes& more) {
    block_.reserve(block_.size() + more.size());  // runs already handed out stay valid
    more_ = more;
  }

  std::span<const std::uint8_t> Fill() {
    if (failed_) {
      ++fills_after_failure_;
      return {};
    }
    if (delivered_ >= fail_after_) {
      failed_ = true;
      return {};
    }
    const std::size_t at = std::min(block_.size(), 8 + delivered_);
    const std::size_t count = std::min({step_, block_.size() - at, fail_after_ - delivered_});
    delivered_ += count;
    size_ = static_cast<std::int64_t>(block_.size());
    return {block_.data() + at, count};
  }
  std::int64_t Size() const { return size_; }
  std::int64_t CurrentSize() {
    ++refreshes_;
    block_.insert(block_.end(), more_.begin(), more_.end());
    more_.clear();
    size_ = static_cast<std::int64_t>(block_.size());
    return size_;
  }
  bool Failed() const { return failed_; }

  int refreshes() const { return refreshes_; }
  int fills_after_failure() const { return fills_after_failure_; }

 private:
  Bytes block_;
  Bytes more_;
  std::size_t step_;
  std::size_t delivered_ = 0;  // past the header
  std::size_t fail_after_ = SIZE_MAX;
  bool failed_ = false;
  std::int64_t size_ = 0;
  int refreshes_ = 0;
  int fills_after_failure_ = 0;
};

Lines Decode(FakeFile& file) {
  Lines lines;
  marrowick::DecodeRoomBlock(file, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

// The size is taken afresh only to confirm a stop, never once per record.
TEST(DecodeTest, RunBoundariesDoNotChangeTheLines) {
  for (const DecodeCase& c : DecodeCases()) {
    for (const std::size_t step : {1, 3, 7, 10, 11}) {
      FakeFile file(c.block, step);
      EXPECT_EQ(Decode(file), c.expected) << c.name << " in runs of " << step;
      EXPECT_LE(file.refreshes(), 1) << c.name << " in runs of " << step;
    }
  }
}

struct AppendCase {
  std::string name;
  Bytes appended;
  Lines expected;
  int refreshes;  // one for each time the old size said stop
  // Names the row in test listings instead of dumping its bytes.
  friend void PrintTo(const AppendCase& row, std::ostream* out) { *out << row.name; }
};

class AppendedTest : public testing::TestWithParam<AppendCase> {};

// Two rooms and no closing byte: the size as of the latest read said stop, but
// bytes were appended since.
TEST_P(AppendedTest, BytesAppendedAfterTheLatestReadAreRead) {
  const Bytes two_rooms = Concat({kHeader, Record(1, "a"), Record(2, "b")});
  FakeFile file(two_rooms, 1000);
  file.AppendBeforeTheSizeIsTakenAfresh(GetParam().appended);
  EXPECT_EQ(Decode(file), GetParam().expected);
  EXPECT_EQ(file.refreshes(), GetParam().refreshes);
}

std::vector<AppendCase> AppendCases() {
  return {
      {"Room", Concat({Record(3, "c"), {0}}), {"Room 01: a", "Room 02: b", "Room 03: c"}, 2},
      // Two bytes past the reading position start a record; the rest of it
      // reads as 0.
      {"TwoBytesOfARoom",
       {3, 0x9C},
       {"Room 01: a", "Room 02: b", "Room 03: c" + std::string(8, '\xFF')},
       1},
  };
}

INSTANTIATE_TEST_SUITE_P(Appends, AppendedTest, testing::ValuesIn(AppendCases()),
                         [](const auto& info) { return info.param.name; });

struct FailureCase {
  std::string name;
  std::size_t step;
  std::size_t fail_after;  // bytes past the header
  Lines expected;
  // Names the row in test listings instead of dumping its bytes.
  friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
};

class ReadFailureTest : public testing::TestWithParam<FailureCase> {};

// Three rooms and the closing byte: 31 bytes past the header. A failed read
// ends the decoding, and the record it cuts short is never completed with
// zeros and handed out.
TEST_P(ReadFailureTest, GivesOnlyTheRecordsReadInFull) {
  FakeFile file(Block({{1, "a"}, {2, "b"}, {3, "c"}}), GetParam().step);
  file.FailAfter(GetParam().fail_after);
  EXPECT_EQ(Decode(file), GetParam().expected);
  EXPECT_EQ(file.fills_after_failure(), 0) << "a failed source was asked again";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReadFailureTest,
    testing::Values(
        FailureCase{"FirstRead", 10, 0, {}}, FailureCase{"MidRecord", 10, 15, {"Room 01: a"}},
        FailureCase{"MidRecordAfterShortRuns", 3, 27, {"Room 01: a", "Room 02: b"}},
        FailureCase{"OnARecordBoundary", 10, 20, {"Room 01: a", "Room 02: b"}},
        // The closing byte is never read, so the failure is never met.
        FailureCase{"BeforeTheClosingByte", 10, 30, {"Room 01: a", "Room 02: b", "Room 03: c"}}),
    [](const auto& info) { return info.param.name; });

// Every block, cut by a failed read after any number of bytes: the lines are
// those of the records read in full, never one more.
TEST(DecodeTest, FailureAnywhereGivesTheWholeRecordsBeforeIt) {
  for (const DecodeCase& c : DecodeCases()) {
    const std::size_t past_header = c.block.size() > 8 ? c.block.size() - 8 : 0;
    for (const std::size_t step : {1, 3, 10, 11}) {
      for (std::size_t fail_after = 0; fail_after <= past_header; ++fail_after) {
        FakeFile file(c.block, step);
        file.FailAfter(fail_after);
        const std::size_t whole = std::min(c.expected.size(), fail_after / 10);
        EXPECT_EQ(Decode(file), Lines(c.expected.begin(), c.expected.begin() + whole))
            << c.name << " in runs of " << step << ", failing after " << fail_after;
        EXPECT_EQ(file.fills_after_failure(), 0);
      }
    }
  }
}

}  // namespace
