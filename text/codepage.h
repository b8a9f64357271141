// The one place where room text meets a character set: names are 8-bit bytes
// shown in Western code page 1252, converted by this table everywhere (both
// windows' lists, their clipboards, screen readers, `roomnames --utf8`), so
// every front end on every system shows a byte as the same character.
#pragma once

#include <array>
#include <cstddef>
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

// How a line's character goes out as text, to the clipboard and to screen
// readers: control codes (below 0x20, and 0x7F) would break the line, so they
// go as their Unicode control pictures (U+2400 + code, U+2421), which say what
// they are.
constexpr char16_t TextChar(char16_t c) {
  if (c < 0x20) {
    return static_cast<char16_t>(0x2400 + c);
  }
  return c == 0x7F ? char16_t{0x2421} : c;
}

// How the list draws a character. Hardly a font has the control pictures (none
// the list uses), so a control code draws as the PC's own glyph for it, which
// every font with the WGL4 set has, as wide as a letter in a monospaced one:
// ☺ for 0x01 to ▼ for 0x1F, ⌂ for 0x7F. A NUL and the C1 controls (the five
// bytes the code page leaves undefined), which have none, draw as ▒. A soft
// hyphen, which text layout hides, draws as the hyphen it stands for.
constexpr char16_t DrawnChar(char16_t c) {
  constexpr char16_t kNoGlyph = 0x2592;
  constexpr std::array<char16_t, 0x20> kPcGlyphs = {
      kNoGlyph, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
      0x2642,   0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
      0x25AC,   0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC};
  if (c < 0x20) {
    return kPcGlyphs[c];
  }
  if (c == 0x7F) {
    return 0x2302;
  }
  if (c == 0xAD) {
    return 0x2010;
  }
  return c >= 0x80 && c < 0xA0 ? kNoGlyph : c;
}

// A line's bytes as text, one UTF-16 unit a byte, into `out`, which holds
// line.size() units: as it goes out (TextChar) or as the list draws it
// (DrawnChar). Written in place, so that each toolkit's own string, or the
// clipboard's memory, takes it without a copy.
void WriteLineText(std::string_view line, char16_t* out);
void WriteDrawnText(std::string_view line, char16_t* out);

// A line's bytes as text (TextChar) in UTF-8: how many bytes it takes, and
// written into `out`, which holds that many; returns the end.
std::size_t LineTextUtf8Size(std::string_view line);
char* WriteLineTextUtf8(std::string_view line, char* out);

// The byte that stands for `c`, or nothing when the code page has none.
std::optional<std::uint8_t> CodePageByte(char16_t c);

// Code page 1252 bytes as UTF-8, for a terminal.
std::string CodePageToUtf8(std::string_view bytes);

}  // namespace marrowick
