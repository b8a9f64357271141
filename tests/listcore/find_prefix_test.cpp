// Type-ahead's half in the list: typed text folded to code page bytes, and
// the first row whose line starts with it, sorted or not.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>

#include "list_support.h"
#include "listcore/line_list.h"
#include "text/codepage.h"

namespace {

using listcore_test::AddAll;
using listcore_test::Lines;
using listcore_test::Plenty;
using marrowick::LineList;

struct FoldCase {
  std::string name;
  std::u16string typed;
  std::optional<std::string> folded;
  friend void PrintTo(const FoldCase& row, std::ostream* out) { *out << row.name; }
};

class FoldTypedTest : public testing::TestWithParam<FoldCase> {};

TEST_P(FoldTypedTest, FoldsToCodePageBytes) {
  EXPECT_EQ(marrowick::RoomCodePage().FoldTyped(GetParam().typed), GetParam().folded);
}

INSTANTIATE_TEST_SUITE_P(
    Text, FoldTypedTest,
    testing::Values(FoldCase{"Ascii", u"room 10: x", "ROOM 10: X"}, FoldCase{"Nothing", u"", ""},
                    FoldCase{"EAcute", u"\u00E9", "\xC9"},
                    // Both y-diaeresis fold to the code page's capital.
                    FoldCase{"YDiaeresis", u"\u00FF\u0178", "\x9F\x9F"},
                    FoldCase{"SCaron", u"\u0161", "\x8A"},
                    FoldCase{"EuroOutsideLatin1", u"\u20AC", "\x80"},
                    // Upper case not in the code page: the byte itself.
                    FoldCase{"MicroAndSharpS", u"\u00B5\u00DF", "\xB5\xDF"},
                    FoldCase{"NulKept", std::u16string(1, u'\0'), std::string(1, '\0')},
                    FoldCase{"NotInTheCodePage", u"a\u0436", std::nullopt}),
    [](const auto& info) { return info.param.name; });

const std::string kEclair = std::string("\xC9") + "clair";
const Lines kFruit{"Zed",     "berry", "Cherry", kEclair,     "Banana",
                   "apricot", "Apple", "Date",   "Room 10: ", "Room 10: Xylo"};

struct FindCase {
  std::string name;
  bool sorted;
  std::u16string typed;
  std::string found;  // "" for none
  friend void PrintTo(const FindCase& row, std::ostream* out) { *out << row.name; }
};

class FindPrefixTest : public testing::TestWithParam<FindCase> {};

TEST_P(FindPrefixTest, FindsTheFirstRowStartingWithTheTypedText) {
  const FindCase& row = GetParam();
  LineList list(nullptr, Plenty());
  AddAll(list, kFruit);
  list.SetSorted(row.sorted);
  const std::optional<std::string> folded = marrowick::RoomCodePage().FoldTyped(row.typed);

  const int found = folded ? list.FindPrefix(*folded) : -1;

  if (row.found.empty()) {
    EXPECT_EQ(found, -1);
  } else {
    ASSERT_GE(found, 0);
    EXPECT_EQ(list.Line(found), row.found);
  }
}

INSTANTIATE_TEST_SUITE_P(Typed, FindPrefixTest,
                         testing::Values(FindCase{"FirstLetter", true, u"b", "Banana"},
                                         FindCase{"PrefixAnyCase", true, u"BE", "berry"},
                                         FindCase{"LongerPrefix", true, u"apr", "apricot"},
                                         FindCase{"NoMatch", true, u"ax", ""},
                                         FindCase{"NoMatchPastTheLast", true, u"\u00FF", ""},
                                         FindCase{"NothingTypedFirstRow", true, u"", "Apple"},
                                         // "Room 10: " is shorter than the typed text and sorts
                                         // right before the line asked for: the search passes it.
                                         FindCase{"PrefixLongerThanALineItStartsWith", true,
                                                  u"room 10: x", "Room 10: Xylo"},
                                         FindCase{"WholeLine", true, u"ROOM 10: ", "Room 10: "},
                                         FindCase{"EightBitLetter", true, u"\u00E9", kEclair},
                                         FindCase{"NotInTheCodePage", true, u"\u0436", ""},
                                         FindCase{"UnsortedFirstFromTheTop", false, u"b", "berry"},
                                         FindCase{"UnsortedPrefix", false, u"ba", "Banana"},
                                         FindCase{"UnsortedNothingTypedFirstRow", false, u"",
                                                  "Zed"},
                                         FindCase{"UnsortedNoMatch", false, u"q", ""}),
                         [](const auto& info) { return info.param.name; });

TEST(FindPrefixTest, NothingInAnEmptyList) {
  LineList list(nullptr, Plenty());
  EXPECT_EQ(list.FindPrefix(""), -1);
  list.SetSorted(true);
  EXPECT_EQ(list.FindPrefix(""), -1);
}

// The sorted list's search against reading every row from the top, for every
// prefix of every line (and one byte on) among lines that share long starts
// in any case, NULs and 8-bit letters.
TEST(FindPrefixTest, SortedSearchFindsWhatReadingFromTheTopFinds) {
  std::mt19937 random(11);
  const std::string alphabet("aAbB\xE9\xC9\0 ", 8);
  Lines lines;
  for (int i = 0; i < 400; ++i) {
    std::string line = "Room ";
    for (unsigned j = random() % 8; j > 0; --j) {
      line.push_back(alphabet[random() % alphabet.size()]);
    }
    lines.push_back(line);
  }
  LineList list(nullptr, Plenty());
  list.SetSorted(true);
  AddAll(list, lines);
  const auto folded = [](std::string_view text) {
    std::string fold;
    for (const char c : text) {
      fold.push_back(
          static_cast<char>(marrowick::RoomCodePage().Fold(static_cast<std::uint8_t>(c))));
    }
    return fold;
  };

  for (const auto& line : lines) {
    for (std::size_t length = 0; length <= line.size() + 1; ++length) {
      const std::string prefix = folded(line.substr(0, length)) + (length > line.size() ? "B" : "");
      int first = -1;
      for (int row = 0; row < list.Count() && first < 0; ++row) {
        first = folded(list.Line(row)).starts_with(prefix) ? row : -1;
      }
      ASSERT_EQ(list.FindPrefix(prefix), first) << listcore_test::Hex(prefix);
    }
  }
}

}  // namespace
