// Decoding a block held in memory: every shape of block the reader must cope with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "roomnames/decode.h"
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
  EXPECT_EQ(roomnames::DecodeRoomLines(GetParam().block), GetParam().expected);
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
    EXPECT_EQ(roomnames::DecodeRoomLines(block), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Remainder, TornRecordTest, testing::Range(1, 10),
                         [](const auto& info) { return "r" + std::to_string(info.param); });

TEST(DecodeTest, HeaderBytesNeverMatter) {
  Bytes block = Block({{12, "ab"}, {3, "HH"}});
  const Lines expected = roomnames::DecodeRoomLines(block);
  for (const std::uint8_t fill : {0x00, 0xFF, 0x5A}) {
    std::fill(block.begin(), block.begin() + 8, fill);
    EXPECT_EQ(roomnames::DecodeRoomLines(block), expected);
  }
}

// Data handed over a few bytes at a time, records split across runs.
class TrickleSource {
 public:
  TrickleSource(const Bytes& block, std::size_t step) : block_(block), step_(step) {}
  std::span<const std::uint8_t> Fill() {
    const std::size_t count = std::min(step_, block_.size() - std::min(block_.size(), at_));
    std::span<const std::uint8_t> run(block_.data() + std::min(block_.size(), at_), count);
    at_ += count;
    return run;
  }
  std::int64_t Size() const { return static_cast<std::int64_t>(block_.size()); }

 private:
  const Bytes& block_;
  std::size_t step_;
  std::size_t at_ = 8;
};

TEST(DecodeTest, RunBoundariesDoNotChangeTheLines) {
  for (const DecodeCase& c : DecodeCases()) {
    for (const std::size_t step : {1, 3, 7, 10, 11}) {
      TrickleSource source(c.block, step);
      Lines lines;
      roomnames::DecodeRoomBlock(source, [&](std::string_view line) { lines.emplace_back(line); });
      EXPECT_EQ(lines, c.expected) << c.name << " in runs of " << step;
    }
  }
}

}  // namespace
