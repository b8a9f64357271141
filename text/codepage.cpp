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

// A character of the basic plane in UTF-8: its bytes, and how many.
struct Utf8Char {
  std::array<char, 3> bytes;
  std::uint8_t size;
};

constexpr Utf8Char EncodeUtf8(char16_t c) {
  if (c < 0x80) {
    return {{static_cast<char>(c), 0, 0}, 1};
  }
  if (c < 0x800) {
    return {{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F)), 0}, 2};
  }
  return {{static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
           static_cast<char>(0x80 | (c & 0x3F))},
          3};
}

constexpr char16_t AsItIs(char16_t c) {
  return c;
}

constexpr std::array<Utf8Char, 256> RuledUtf8(char16_t (*rule)(char16_t)) {
  std::array<Utf8Char, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    chars[b] = EncodeUtf8(rule(kChars[b]));
  }
  return chars;
}

constexpr std::array<Utf8Char, 256> kTextUtf8 = RuledUtf8(TextChar);
constexpr std::array<Utf8Char, 256> kUtf8 = RuledUtf8(AsItIs);

}  // namespace

void WriteLineText(std::string_view line, char16_t* out) {
  Write(kRuled<TextChar>, line, out);
}

void WriteDrawnText(std::string_view line, char16_t* out) {
  Write(kRuled<DrawnChar>, line, out);
}

std::size_t LineTextUtf8Size(std::string_view line) {
  std::size_t size = 0;
  for (const char byte : line) {
    size += kTextUtf8[static_cast<std::uint8_t>(byte)].size;
  }
  return size;
}

char* WriteLineTextUtf8(std::string_view line, char* out) {
  for (const char byte : line) {
    const Utf8Char& c = kTextUtf8[static_cast<std::uint8_t>(byte)];
    std::copy(c.bytes.begin(), c.bytes.begin() + c.size, out);
    out += c.size;
  }
  return out;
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
    const Utf8Char& c = kUtf8[static_cast<std::uint8_t>(byte)];
    utf8.append(c.bytes.data(), c.size);
  }
  return utf8;
}

}  // namespace marrowick
