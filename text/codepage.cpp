#include "text/codepage.h"

#include <algorithm>

namespace marrowick {

namespace {

// 0x80 to 0x9F; every other byte is the Latin-1 character of its value.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr std::array<char16_t, 256> kWindows1252 = [] {
  std::array<char16_t, 256> chars{};
  for (int b = 0; b < 256; ++b) {
    chars[b] = b >= 0x80 && b < 0xA0 ? kWindows1252High[b - 0x80] : static_cast<char16_t>(b);
  }
  return chars;
}();

// The upper-case form of a character (Unicode's simple case mapping), or the
// character itself when it has none. It covers the characters of the code
// pages offered; a code page with other cased letters adds them here.
constexpr char16_t UpperCase(char16_t c) {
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

constexpr std::optional<std::uint8_t> Find(
    const std::array<std::pair<char16_t, std::uint8_t>, 256>& bytes, char16_t c) {
  const auto it = std::lower_bound(bytes.begin(), bytes.end(), std::pair{c, std::uint8_t{0}});
  if (it == bytes.end() || it->first != c) {
    return std::nullopt;
  }
  return it->second;
}

// Takes the code page's type for a character in UTF-8.
template <typename Utf8Char>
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

void Write(const std::array<char16_t, 256>& table, std::string_view line, char16_t* out) {
  for (const char byte : line) {
    *out++ = table[static_cast<std::uint8_t>(byte)];
  }
}

}  // namespace

constexpr CodePage::CodePage(const std::array<char16_t, 256>& chars) : chars_(chars) {
  for (int b = 0; b < 256; ++b) {
    bytes_[b] = {chars_[b], static_cast<std::uint8_t>(b)};
  }
  std::sort(bytes_.begin(), bytes_.end());
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    fold_[b] = Find(bytes_, UpperCase(chars_[b])).value_or(byte);
    text_[b] = TextChar(chars_[b]);
    drawn_[b] = DrawnChar(chars_[b]);
    text_utf8_[b] = EncodeUtf8<Utf8Char>(text_[b]);
    utf8_[b] = EncodeUtf8<Utf8Char>(chars_[b]);
  }
}

const CodePage& CodePage::Windows1252() {
  static constexpr CodePage kPage(kWindows1252);
  return kPage;
}

std::optional<std::uint8_t> CodePage::Byte(char16_t c) const {
  return Find(bytes_, c);
}

std::optional<std::string> CodePage::FoldTyped(std::u16string_view text) const {
  std::string folded;
  folded.reserve(text.size());
  for (const char16_t c : text) {
    const auto byte = Byte(c);
    if (!byte) {
      return std::nullopt;
    }
    folded.push_back(static_cast<char>(fold_[*byte]));
  }
  return folded;
}

void CodePage::WriteLineText(std::string_view line, char16_t* out) const {
  Write(text_, line, out);
}

void CodePage::WriteDrawnText(std::string_view line, char16_t* out) const {
  Write(drawn_, line, out);
}

std::size_t CodePage::LineTextUtf8Size(std::string_view line) const {
  std::size_t size = 0;
  for (const char byte : line) {
    size += text_utf8_[static_cast<std::uint8_t>(byte)].size;
  }
  return size;
}

char* CodePage::WriteLineTextUtf8(std::string_view line, char* out) const {
  for (const char byte : line) {
    const Utf8Char& c = text_utf8_[static_cast<std::uint8_t>(byte)];
    out = std::copy(c.bytes.begin(), c.bytes.begin() + c.size, out);
  }
  return out;
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  std::string utf8;
  utf8.reserve(bytes.size() * 3);
  for (const char byte : bytes) {
    const Utf8Char& c = utf8_[static_cast<std::uint8_t>(byte)];
    utf8.append(c.bytes.data(), c.size);
  }
  return utf8;
}

}  // namespace marrowick
