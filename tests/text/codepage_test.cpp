// What a code page answers against the one table it is built from, for every
// byte: the way back, the fold, and each form a byte's text goes out in.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace {

using marrowick::CodePage;

// UTF-8 of one character of the basic plane back to it, or 0xFFFF when the
// bytes are not exactly one such character.
char16_t DecodeOne(std::string_view utf8) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(utf8[i]); };
  const auto follows = [&](std::size_t i) { return (byte(i) & 0xC0) == 0x80; };
  if (utf8.size() == 1 && byte(0) < 0x80) {
    return byte(0);
  }
  if (utf8.size() == 2 && (byte(0) & 0xE0) == 0xC0 && byte(0) >= 0xC2 && follows(1)) {
    return static_cast<char16_t>((byte(0) & 0x1F) << 6 | (byte(1) & 0x3F));
  }
  if (utf8.size() == 3 && (byte(0) & 0xF0) == 0xE0 && follows(1) && follows(2)) {
    const auto c =
        static_cast<char16_t>((byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F));
    return c >= 0x800 ? c : char16_t{0xFFFF};
  }
  return 0xFFFF;
}

struct InvariantCase {
  std::string name;
  // Whether the byte keeps the invariant in the code page.
  std::function<bool(const CodePage&, std::uint8_t)> holds;
  friend void PrintTo(const InvariantCase& row, std::ostream* out) { *out << row.name; }
};

class CodePageInvariantTest : public testing::TestWithParam<InvariantCase> {};

TEST_P(CodePageInvariantTest, HoldsForEveryByte) {
  const CodePage& page = marrowick::RoomCodePage();
  std::string broken;
  for (int b = 0; b < 256; ++b) {
    if (!GetParam().holds(page, static_cast<std::uint8_t>(b))) {
      broken += testing::PrintToString(b) + " ";
    }
  }
  EXPECT_EQ(broken, "");
}

std::string One(std::uint8_t byte) {
  return std::string(1, static_cast<char>(byte));
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, CodePageInvariantTest,
    testing::Values(InvariantCase{"ItsCharLeadsBackToIt",
                                  [](const CodePage& page, std::uint8_t b) {
                                    return page.Byte(page.Char(b)) == b;
                                  }},
                    // A folded byte is where its whole case class lands, so folding twice
                    // changes nothing and the order never sees two forms of one letter.
                    InvariantCase{"FoldedItFoldsToItself",
                                  [](const CodePage& page, std::uint8_t b) {
                                    return page.Fold(page.Fold(b)) == page.Fold(b);
                                  }},
                    // Type-ahead's prefix must match the lines it is typed against.
                    InvariantCase{"TypedItsCharFoldsAsTheByteDoes",
                                  [](const CodePage& page, std::uint8_t b) {
                                    return page.FoldTyped(std::u16string(1, page.Char(b))) ==
                                           One(page.Fold(b));
                                  }},
                    InvariantCase{"AsTextItIsItsCharByTheTextRule",
                                  [](const CodePage& page, std::uint8_t b) {
                                    char16_t out = 0;
                                    page.WriteLineText(One(b), &out);
                                    return out == marrowick::TextChar(page.Char(b));
                                  }},
                    InvariantCase{"DrawnItIsItsCharByTheDrawnRule",
                                  [](const CodePage& page, std::uint8_t b) {
                                    char16_t out = 0;
                                    page.WriteDrawnText(One(b), &out);
                                    return out == marrowick::DrawnChar(page.Char(b));
                                  }},
                    InvariantCase{"InUtf8ItIsItsChar",
                                  [](const CodePage& page, std::uint8_t b) {
                                    return DecodeOne(page.ToUtf8(One(b))) == page.Char(b);
                                  }},
                    InvariantCase{"AsTextInUtf8ItIsItsCharByTheTextRule",
                                  [](const CodePage& page, std::uint8_t b) {
                                    std::string out(page.LineTextUtf8Size(One(b)), '\0');
                                    const char* end = page.WriteLineTextUtf8(One(b), out.data());
                                    return end == out.data() + out.size() &&
                                           DecodeOne(out) == marrowick::TextChar(page.Char(b));
                                  }}),
    [](const auto& info) { return info.param.name; });

}  // namespace
