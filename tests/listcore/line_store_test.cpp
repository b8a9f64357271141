// Lines are kept byte for byte, up to the 255 bytes a length byte counts, and
// cost what a room line should.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "list_support.h"
#include "listcore/line_list.h"
#include "listcore/line_store.h"

namespace {

using listcore_test::AddAll;
using listcore_test::Lines;
using listcore_test::LinesOf;
using listcore_test::Plenty;
using listcore_test::Refused;
using listcore_test::RoomLine;
using listcore_test::SameLines;
using listcore_test::StableSorted;
using marrowick::LineList;
using marrowick::LineStore;

// `length` bytes running down from 0xFF through every value, NUL included: a
// length byte read as signed, or a byte lost, shows.
std::string Bytes(std::size_t length, int from = 0) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) {
    bytes[i] = static_cast<char>(255 - (static_cast<int>(i) + from) % 256);
  }
  return bytes;
}

// Positions stay good while the table grows from small blocks to mapped ones
// past 2 MiB, lines of every length among them.
TEST(LineStoreTest, EveryLineReadsBackByItsPosition) {
  LineStore store;
  std::vector<LineStore::Position> positions;
  positions.reserve(20'000);
  for (int i = 0; i < 20'000; ++i) {
    positions.push_back(store.Append(Bytes(static_cast<std::size_t>(i % 256), i)));
  }
  ASSERT_GT(store.Bytes(), std::size_t{2} << 20);
  for (int i = 0; i < 20'000; ++i) {
    ASSERT_EQ(store.Line(positions[static_cast<std::size_t>(i)]),
              Bytes(static_cast<std::size_t>(i % 256), i))
        << "line " << i;
  }
  const std::size_t bytes = store.Bytes();
  EXPECT_THROW(store.Append(Bytes(256)), std::length_error);
  EXPECT_EQ(store.Bytes(), bytes);
}

struct LengthCase {
  std::string name;
  std::size_t length;
  bool kept;
  friend void PrintTo(const LengthCase& row, std::ostream* out) { *out << row.name; }
};

class LineLengthTest : public testing::TestWithParam<LengthCase> {};

TEST_P(LineLengthTest, KeptByteForByteOrRefusedWithNothingChanged) {
  const LengthCase& row = GetParam();
  const std::string line = Bytes(row.length);
  for (const bool sorted : {false, true}) {
    SCOPED_TRACE(sorted ? "sorted" : "not sorted");
    LineList list(nullptr, Plenty());
    list.SetSorted(sorted);
    AddAll(list, {"Room 02: b", "Room 01: a"});
    const Lines before = LinesOf(list);
    const std::uint64_t text_bytes = list.TextBytes();

    Lines expected = before;
    if (row.kept) {
      list.Add(line);
      expected.push_back(line);
    } else {
      EXPECT_TRUE(Refused(list, line));
      EXPECT_TRUE(SameLines(LinesOf(list), before));
      EXPECT_EQ(list.TextBytes(), text_bytes);
    }
    // The lines after it are read from where they should be.
    list.Add("Room 03: c");
    expected.push_back("Room 03: c");
    EXPECT_TRUE(SameLines(LinesOf(list), sorted ? StableSorted(expected) : expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Lengths, LineLengthTest,
                         testing::Values(LengthCase{"Empty", 0, true},
                                         LengthCase{"LongestKept", 255, true},
                                         LengthCase{"OneByteTooLong", 256, false},
                                         LengthCase{"FarTooLong", 1000, false}),
                         [](const auto& info) { return info.param.name; });

// What a copy of the lines with their line ends takes.
TEST(TextBytesTest, EachLineWithOneByteMore) {
  LineList list(nullptr, Plenty());
  EXPECT_EQ(list.TextBytes(), 0U);
  {
    LineList::Batch batch(list);
    AddAll(list, {"", "Room 07: Kitchen", std::string(255, 'x')});
  }
  EXPECT_EQ(list.TextBytes(), 1U + 17U + 256U);
  list.SetSorted(true);
  list.Add("z");
  EXPECT_EQ(list.TextBytes(), 1U + 17U + 256U + 2U);
  list.Clear();
  EXPECT_EQ(list.TextBytes(), 0U);
}

// Memory held per line for typical room lines ("Room 142: B00001234", 19
// bytes): about 25.6 bytes (a length byte, the line, its 4-byte place in the
// order, and what the tables grew by ahead). A change that doubles it must
// show; fewer than the bytes stored means lines are not counted.
TEST(BytesPerLineTest, RoomLinesCostAboutTwentySixBytes) {
  LineList list(nullptr, Plenty());
  {
    LineList::Batch batch(list);
    for (int i = 0; i < 100'000; ++i) {
      list.Add(RoomLine(i));
    }
  }
  const double per_line = static_cast<double>(list.AllocatedBytes()) / list.Count();
  EXPECT_GE(per_line, 24);
  EXPECT_LE(per_line, 28);
}

}  // namespace
