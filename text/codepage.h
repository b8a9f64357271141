// The one place where room text meets a character set: names are 8-bit bytes
// shown in Western code page 1252, converted by this table everywhere (the
// list, the clipboard, `roomnames --utf8`), so every front end shows a byte as
// the same character.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowick {

// The character each byte stands for; every one is in the basic plane. The
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 control of the same value, as the system converters have
// them.
const std::array<char16_t, 256>& CodePageChars();

inline char16_t CodePageChar(std::uint8_t byte) {
  return CodePageChars()[byte];
}

// How the list shows a character: control codes (below 0x20, and 0x7F) would
// break the row's layout, so they show as their Unicode control pictures
// (U+2400 + code, U+2421).
inline char16_t ShownChar(char16_t c) {
  if (c < 0x20) {
    return static_cast<char16_t>(0x2400 + c);
  }
  return c == 0x7F ? char16_t{0x2421} : c;
}

// The byte that stands for `c`, or nothing when the code page has none.
std::optional<std::uint8_t> CodePageByte(char16_t c);

// Code page 1252 bytes as UTF-8, for a terminal.
std::string CodePageToUtf8(std::string_view bytes);

}  // namespace marrowick
