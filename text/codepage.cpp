#include "text/codepage.h"

#include <algorithm>
#include <utility>

namespace marrowick {

namespace {

// 0x80 to 0x9F; every other byte is the Latin-1 character of its value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> kChars = [] {
  std::array<char16_t, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    chars[b] = b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b);
  }
  return chars;
}();

// Each character with its byte, by character, for the way back.
constexpr std::array<std::pair<char16_t, std::uint8_t>, 256> kBytes = [] {
  std::array<std::pair<char16_t, std::uint8_t>, 256> bytes{};
  for (int b = 0; b < 256; ++b) {
    bytes[b] = {kChars[b], static_cast<std::uint8_t>(b)};
  }
  std::sort(bytes.begin(), bytes.end());
  return bytes;
}();

template <char16_t (*Rule)(char16_t)>
constexpr std::array<char16_t, 256> kRuled = [] {
  std::array<char16_t, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    chars[b] = Rule(kChars[b]);
  }
  return chars;
}();

void Write(const std::array<char16_t, 256>& table, std::string_view line, char16_t* out) {
  for (const char byte : line) {
    *out++ = table[static_cast<std::uint8_t>(byte)];
  }
}

}  // namespace

void WriteLineText(std::string_view line, char16_t* out) {
  Write(kRuled<TextChar>, line, out);
}

void WriteDrawnText(std::string_view line, char16_t* out) {
  Write(kRuled<DrawnChar>, line, out);
}

const std::array<char16_t, 256>& CodePageChars() {
  return kChars;
}

std::optional<std::uint8_t> CodePageByte(char16_t c) {
  const auto it = std::lower_bound(kBytes.begin(), kBytes.end(), std::pair{c, std::uint8_t{0}});
  if (it == kBytes.end() || it->first != c) {
    return std::nullopt;
  }
  return it->second;
}

std::string CodePageToUtf8(std::string_view bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const char16_t c = kChars[static_cast<std::uint8_t>(byte)];
    if (c < 0x80) {
      utf8.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
      utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return utf8;
}

}  // namespace marrowick
