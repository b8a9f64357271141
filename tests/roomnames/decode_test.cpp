// Decoding a block held in memory: every shape of block the reader must cope with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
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

// Every placement of fillers among the nine name bytes, in rooms of two and
// three digits. The name bytes of each row are what word arithmetic gets
// wrong most easily: characters 0x01 and 0x80 next to a filler's 0, and
// character 0xFF (stored 0), which is no filler.
struct NameBytesCase {
  std::string name;
  Bytes stored;  // the non-filler bytes, in turn
  friend void PrintTo(const NameBytesCase& row, std::ostream* out) { *out << row.name; }
};

Bytes Stored(std::string_view name) {
  Bytes stored;
  for (const char c : name) {
    stored.push_back(static_cast<std::uint8_t>(~c));
  }
  return stored;
}

// "Room %.2d: " and the name's characters: the complement of each stored byte
// that is not a filler.
std::string ExpectedLine(const Bytes& record) {
  std::string line =
      "Room " + std::string(record[0] < 10 ? "0" : "") + std::to_string(record[0]) + ": ";
  for (std::size_t i = 1; i < 10; ++i) {
    if (record[i] != 0xFF) {
      line += static_cast<char>(~record[i]);
    }
  }
  return line;
}

// A record for each filler placement (bit i of the placement: name byte i is
// a filler) and room number, in one run.
Bytes EveryFillerPlacement(const Bytes& stored) {
  Bytes records;
  std::size_t next = 0;
  for (const std::uint8_t room : {0, 7, 42, 99, 100, 255}) {
    for (unsigned placement = 0; placement < 512; ++placement) {
      records.push_back(room);
      for (unsigned i = 0; i < 9; ++i) {
        records.push_back((placement >> i & 1) != 0 ? 0xFF : stored[next++ % stored.size()]);
      }
    }
  }
  return records;
}

class FormatTest : public testing::TestWithParam<NameBytesCase> {};

TEST_P(FormatTest, OneLineDropsEveryFiller) {
  const Bytes records = EveryFillerPlacement(GetParam().stored);
  for (std::size_t at = 0; at < records.size(); at += 10) {
    const Bytes record(records.data() + at, records.data() + at + 10);
    char line[marrowick::kMaxLineSize];
    const std::size_t length = marrowick::FormatRoomLine(record.data(), line);
    ASSERT_EQ(std::string(line, length), ExpectedLine(record)) << "record " << at / 10;
  }
}

// Many lines at once give the same lines, each with its end byte, within the
// room they are given.
TEST_P(FormatTest, ManyLinesAsEachOnItsOwn) {
  const Bytes records = EveryFillerPlacement(GetParam().stored);
  const std::size_t count = records.size() / 10;
  for (const char end : {'\n', '\0'}) {
    std::string expected;
    for (std::size_t at = 0; at < records.size(); at += 10) {
      expected += ExpectedLine(Bytes(records.data() + at, records.data() + at + 10)) + end;
    }
    constexpr std::size_t kGuard = 64;
    std::string out(marrowick::RoomLinesSpace(count) + kGuard, '\x5A');
    const std::size_t length = marrowick::FormatRoomLines(records, end, out.data());
    EXPECT_EQ(out.substr(0, length), expected);
    EXPECT_EQ(out.substr(out.size() - kGuard), std::string(kGuard, '\x5A'))
        << "wrote past the room given";
  }
}

INSTANTIATE_TEST_SUITE_P(
    NameBytes, FormatTest,
    testing::Values(NameBytesCase{"Letters", Stored("Ballroom9")},
                    NameBytesCase{"CharacterOne", {0xFE}},
                    NameBytesCase{"HighBitCharacters", {0x7F, 0x80, 0x7E, 0x81}},
                    NameBytesCase{"CharacterFF", {0x00}},
                    NameBytesCase{"Mixed", {0xFE, 0x00, 0x9E, 0x7F, 0x01, 0x80, 0xFD}}),
    [](const auto& info) { return info.param.name; });

// Lines of the longest kind only: the lines fill the room given exactly.
TEST(FormatTest, LongestLinesFillTheRoomExactly) {
  const Bytes record = Record(200, "Ballroom9");
  for (const std::size_t count : {1, 2, 3, 50}) {
    Bytes records;
    for (std::size_t i = 0; i < count; ++i) {
      records.insert(records.end(), record.begin(), record.end());
    }
    std::string out(marrowick::RoomLinesSpace(count) + 32, '\x5A');
    EXPECT_EQ(marrowick::FormatRoomLines(records, '\n', out.data()),
              marrowick::RoomLinesSpace(count));
    EXPECT_EQ(out.substr(0, 20), "Room 200: Ballroom9\n");
    EXPECT_EQ(out.substr(marrowick::RoomLinesSpace(count)), std::string(32, '\x5A'));
  }
}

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

// The runs of records hold whole records only, and together every record a
// line is given for, in block order, however the source cuts the bytes.
class RecordRunsTest : public testing::TestWithParam<std::size_t> {};

TEST_P(RecordRunsTest, RunsAreTheBlocksWholeRecordsInOrder) {
  const Bytes block = testing_support::ManyRooms(300);
  FakeFile file(block, GetParam());
  Bytes records;
  marrowick::DecodeRoomRecords(file, [&](std::span<const std::uint8_t> run) {
    EXPECT_FALSE(run.empty());
    EXPECT_EQ(run.size() % 10, 0u);
    records.insert(records.end(), run.begin(), run.end());
  });
  EXPECT_EQ(records, Bytes(block.begin() + 8, block.end() - 1));
}

INSTANTIATE_TEST_SUITE_P(Steps, RecordRunsTest, testing::Values(1, 7, 10, 25, 4096, 100'000),
                         [](const auto& info) { return "runs_of_" + std::to_string(info.param); });

// Delivers the whole block in one run while its size, at every asking, is
// claimed to be smaller: as a file cut short between a read and the size
// taken after it.
class CutShortFile {
 public:
  CutShortFile(const Bytes& block, std::int64_t claimed, std::size_t step)
      : block_(block), claimed_(claimed), step_(step) {}

  std::span<const std::uint8_t> Fill() {
    const std::size_t count = std::min(step_, block_.size() - at_);
    const std::span<const std::uint8_t> run(block_.data() + at_, count);
    at_ += count;
    return run;
  }
  std::int64_t Size() const { return claimed_; }
  std::int64_t CurrentSize() const { return claimed_; }
  bool Failed() const { return false; }

 private:
  const Bytes& block_;
  std::int64_t claimed_;
  std::size_t step_;
  std::size_t at_ = 8;
};

struct CutShortCase {
  std::string name;
  std::int64_t claimed;
  std::size_t lines;
  friend void PrintTo(const CutShortCase& row, std::ostream* out) { *out << row.name; }
};

class CutShortTest : public testing::TestWithParam<CutShortCase> {};

// The end rule goes by the size, not by the bytes at hand: records are given
// while two bytes past the reading position are within the size, even when
// many more were read in one go.
TEST_P(CutShortTest, EndRuleGoesByTheSize) {
  const Bytes block = Block({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
  const Lines all = testing_support::DecodeAllRoomLines(block);
  const Lines expected(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(GetParam().lines));
  for (const std::size_t step : {25, 1000}) {
    CutShortFile file(block, GetParam().claimed, step);
    Lines lines;
    marrowick::DecodeRoomBlock(file, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines, expected) << "in runs of " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CutShortTest,
                         testing::Values(CutShortCase{"NoSize", 0, 1},
                                         CutShortCase{"OneRoomAndClosingByte", 19, 1},
                                         CutShortCase{"TwoBytesPastOneRoom", 20, 2},
                                         CutShortCase{"TwoRoomsAndClosingByte", 29, 2},
                                         CutShortCase{"TwoBytesPastTwoRooms", 30, 3},
                                         CutShortCase{"FourRoomsAndClosingByte", 49, 4},
                                         CutShortCase{"TheWholeBlock", 59, 5}),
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
