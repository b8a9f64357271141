// The one place where room text meets a character set: names are 8-bit bytes
// shown in one code page, RoomCodePage(), everywhere (both windows' lists,
// their clipboards, screen readers, the sort and type-ahead, `roomnames
// --utf8`), so every front end on every system shows a byte as the same
// character. A CodePage is built from its 256 characters alone; all else it
// answers follows from them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace marrowick {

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

// What a code page decides: the character of each byte, and so the byte of
// each character and how bytes fold. The rules above hold for every one.
class CodePage {
 public:
  // Western code page 1252. The five bytes it leaves undefined (0x81, 0x8D,
  // 0x8F, 0x90, 0x9D) stand for the C1 control of the same value, as the
  // system converters have them.
  static const CodePage& Windows1252();

  // The character each byte stands for; every one is in the basic plane.
  char16_t Char(std::uint8_t byte) const { return chars_[byte]; }

  // The byte that stands for `c`, or nothing when the code page has none.
  std::optional<std::uint8_t> Byte(char16_t c) const;

  // How a byte folds for the list's order and type-ahead: to the byte of its
  // character's upper-case form (Unicode's simple mapping), or to itself when
  // that form is not in the code page. A table, for loops over many bytes.
  const std::array<std::uint8_t, 256>& FoldTable() const { return fold_; }
  std::uint8_t Fold(std::uint8_t byte) const { return fold_[byte]; }

  // Typed text (UTF-16) as folded bytes, or nothing when a character of it
  // is not in the code page (then no line can start with it).
  std::optional<std::string> FoldTyped(std::u16string_view text) const;

  // A line's bytes as text, one UTF-16 unit a byte, into `out`, which holds
  // line.size() units: as it goes out (TextChar) or as the list draws it
  // (DrawnChar). Written in place, so that each toolkit's own string, or the
  // clipboard's memory, takes it without a copy.
  void WriteLineText(std::string_view line, char16_t* out) const;
  void WriteDrawnText(std::string_view line, char16_t* out) const;

  // A line's bytes as text (TextChar) in UTF-8: how many bytes it takes, and
  // written into `out`, which holds that many; returns the end.
  std::size_t LineTextUtf8Size(std::string_view line) const;
  char* WriteLineTextUtf8(std::string_view line, char* out) const;

  // The bytes' characters as they are in UTF-8, for a terminal.
  std::string ToUtf8(std::string_view bytes) const;

 private:
  // A character of the basic plane in UTF-8: its bytes, and how many.
  struct Utf8Char {
    std::array<char, 3> bytes{};
    std::uint8_t size = 0;
  };

  explicit constexpr CodePage(const std::array<char16_t, 256>& chars);

  std::array<char16_t, 256> chars_{};
  // Each character with its byte, by character, for the way back.
  std::array<std::pair<char16_t, std::uint8_t>, 256> bytes_{};
  std::array<std::uint8_t, 256> fold_{};
  std::array<char16_t, 256> text_{};
  std::array<char16_t, 256> drawn_{};
  std::array<Utf8Char, 256> text_utf8_{};
  std::array<Utf8Char, 256> utf8_{};
};

// The code page room names are in, for every part of the program.
inline const CodePage& RoomCodePage() {
  return CodePage::Windows1252();
}

}  // namespace marrowick
