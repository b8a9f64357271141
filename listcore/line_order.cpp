/*
 * Orders and searches lines of code page bytes without regard to case. One table, built on first
 * use, maps each byte to its upper-case form, and comparing lines, matching prefixes and folding
 * typed text all go through it. That keeps the order of a sorted list and the search in it in
 * agreement.
 */
#include "listcore/line_order.h"

#include <algorithm>
#include <cstring>

#include "text/codepage.h"

namespace marrowick {

namespace {

// The upper-case form of a character of the code page (Unicode's simple case
// mapping), or the character itself when it has none.
constexpr char16_t UpperCase(char16_t c) {
  // 0xF7 is the division sign, not a letter; subtracting 0x20 would make it 0xD7, the
  // multiplication sign.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) {
    return static_cast<char16_t>(c - 0x20);
  }
  switch (c) {
    case 0x00B5:  // micro sign: capital mu
      return 0x039C;
    case 0x00FF:  // y with diaeresis
      return 0x0178;
    case 0x0153:  // oe
    case 0x0161:  // s with caron
    case 0x017E:  // z with caron
      return static_cast<char16_t>(c - 1);
    case 0x0192:  // f with hook
      return 0x0191;
    default:
      return c;
  }
}

}  // namespace

const std::array<std::uint8_t, 256>& FoldTable() {
  static const std::array<std::uint8_t, 256> fold = [] {
    std::array<std::uint8_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      // A capital outside the code page leaves the byte as it is: 0xB5 maps to U+039C, which has
      // no byte, so it stays 0xB5.
      table[byte] = CodePageByte(UpperCase(CodePageChar(byte))).value_or(byte);
    }
    return table;
  }();
  return fold;
}

int CompareLines(std::string_view a, std::string_view b) {
  const auto& fold = FoldTable();
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a.data());
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b.data());
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (pa[i] != pb[i] && fold[pa[i]] != fold[pb[i]]) {
      return fold[pa[i]] < fold[pb[i]] ? -1 : 1;
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  // Only lines equal but for case get here, and their raw bytes decide: "ROOM" comes before
  // "room", 0x52 against 0x72. Zero thus means identical lines.
  return common == 0 ? 0 : std::memcmp(pa, pb, common);
}

int ComparePrefix(std::string_view line, std::string_view folded_prefix) {
  const auto& fold = FoldTable();
  const std::size_t common = std::min(line.size(), folded_prefix.size());
  for (std::size_t i = 0; i < common; ++i) {
    const std::uint8_t l = fold[static_cast<std::uint8_t>(line[i])];
    // Taken as already folded; a lower-case letter here would match no line.
    const auto p = static_cast<std::uint8_t>(folded_prefix[i]);
    if (l != p) {
      return l < p ? -1 : 1;
    }
  }
  // A line that ends inside the prefix goes before it, as shorter lines do in CompareLines(), so a
  // binary search works.
  return line.size() < folded_prefix.size() ? -1 : 0;
}

std::optional<std::string> FoldTyped(std::u16string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (const char16_t c : text) {
    const auto byte = CodePageByte(c);
    if (!byte) {
      // No line can hold such a character, so nothing can match; an empty result would match every
      // line.
      return std::nullopt;
    }
    folded.push_back(static_cast<char>(FoldTable()[*byte]));
  }
  return folded;
}

}  // namespace marrowick
