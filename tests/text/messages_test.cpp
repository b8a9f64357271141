#include <gtest/gtest.h>

#include <new>
#include <ostream>
#include <stdexcept>

#include "text/messages.h"

namespace {

struct FullStopCase {
  std::string name;
  std::string text;
  std::string shown;
  // Names the row in test listings instead of dumping its bytes.
  friend void PrintTo(const FullStopCase& row, std::ostream* out) { *out << row.name; }
};

class FullStopTest : public testing::TestWithParam<FullStopCase> {};

TEST_P(FullStopTest, AddsAFullStopOnlyAfterAByteAboveIt) {
  EXPECT_EQ(marrowick::WithFullStop(GetParam().text), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FullStopTest,
    testing::Values(FullStopCase{"Empty", "", ""},
                    FullStopCase{"TrailingBlank", "Cannot open file ", "Cannot open file "},
                    FullStopCase{"Letter", "Cannot open file a", "Cannot open file a."},
                    FullStopCase{"FullStop", "a.", "a."}, FullStopCase{"Hyphen", "a-", "a-"},
                    FullStopCase{"Slash", "a/", "a/."}, FullStopCase{"Digit", "a9", "a9."},
                    FullStopCase{"HighByte", "caf\xE9", "caf\xE9."}),
    [](const auto& info) { return info.param.name; });

TEST(MessagesTest, ArgumentIsFilledInAsBytesNeverAsAFormat) {
  EXPECT_EQ(marrowick::FormatMessage(marrowick::Message::kCannotOpenFile, "%s%d\xFF"),
            "Cannot open file %s%d\xFF");
  EXPECT_EQ(marrowick::FormatMessage(marrowick::Message::kCannotReadFile, "%s%d\xFF"),
            "Cannot read file %s%d\xFF");
  EXPECT_EQ(marrowick::FormatMessage(marrowick::Message::kUnableToInsertLine),
            "Unable to insert a line");
  // Two arguments each take their own place in the format, whatever they hold.
  EXPECT_EQ(marrowick::FormatMessage(marrowick::Message::kCommandFileError, "%s", "x%s"),
            "roomnames: %s: x%s");
  EXPECT_EQ(marrowick::FormatMessage(marrowick::Message::kCommandFileError, "a", ""),
            "roomnames: a: ");
}

// The notice a screen reader gets after a read: one room is singular, none
// and many plural; counts past 2^31 are written out whole.
TEST(MessagesTest, RoomsListedCountsInWords) {
  EXPECT_EQ(marrowick::RoomsListed(0), "0 rooms listed.");
  EXPECT_EQ(marrowick::RoomsListed(1), "1 room listed.");
  EXPECT_EQ(marrowick::RoomsListed(4), "4 rooms listed.");
  EXPECT_EQ(marrowick::RoomsListed(10'000'000'000), "10000000000 rooms listed.");
}

}  // namespace

// The report's text for what escapes a handler: the message with the full
// stop rule, a failed allocation as the table's text, anything else as it says.
TEST(MessagesTest, ReportTextOfEachKindOfError) {
  EXPECT_EQ(marrowick::ReportText(marrowick::OpenError("C:\\DORV.srb")),
            "Cannot open file C:\\DORV.srb.");
  EXPECT_EQ(marrowick::ReportText(marrowick::OpenError("")), "Cannot open file ");
  EXPECT_EQ(marrowick::ReportText(std::bad_alloc()), "Out of memory.");
  EXPECT_EQ(marrowick::ReportText(std::runtime_error("Broken")), "Broken.");
  // A NUL in a path is shown, not cut there.
  EXPECT_EQ(marrowick::ReportText(marrowick::OpenError(std::string("a\0b", 3))),
            std::string("Cannot open file a\0b.", 21));
}

struct QuotedRow {
  const char* name;
  std::string file;
  std::string shown;
  friend void PrintTo(const QuotedRow& row, std::ostream* out) { *out << row.name; }
};

class ShellQuotedTest : public testing::TestWithParam<QuotedRow> {};

// What a shell reads back from the shown name is the name itself.
TEST_P(ShellQuotedTest, QuotesOnlyNamesWithControlCodes) {
  EXPECT_EQ(marrowick::ShellQuoted(GetParam().file), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ShellQuotedTest,
    testing::Values(QuotedRow{"Plain", "rooms.srb", "rooms.srb"},
                    QuotedRow{"BlanksQuotesAndHighBytesAsTheyAre",
                              "it's a r\xC3\xA9sum\xC3\xA9.srb", "it's a r\xC3\xA9sum\xC3\xA9.srb"},
                    QuotedRow{"ForgedLine", "missing\nRoom 99: Forged",
                              "'missing'$'\\n''Room 99: Forged'"},
                    QuotedRow{"ControlCodesInHex",
                              std::string("a\x01"
                                          "b\x7F",
                                          4),
                              "'a'$'\\x01''b'$'\\x7f'"},
                    QuotedRow{"QuoteBesideAControlCode", "it's\r", "'it'\\''s'$'\\r'"},
                    QuotedRow{"OnlyAControlCode", "\t", "$'\\t'"}),
    [](const testing::TestParamInfo<QuotedRow>& info) { return info.param.name; });
