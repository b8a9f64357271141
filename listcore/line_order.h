// The order of the list's lines, kept in one place so that sorting, sorted
// insertion and type-ahead agree.
//
// Lines are code page 1252 bytes. They compare case-insensitively on the text
// they show: each byte is folded to the code page byte of its upper-case form
// ('a' and 'A' fold to 'A', 0xE9 e-acute to 0xC9, 0xFF y-diaeresis to 0x9F); a
// byte whose upper-case form is not in the code page folds to itself (0xB5 micro
// sign, 0xDF sharp s). Folded lines compare byte by byte as unsigned values, a
// line that is a prefix of another first. Lines that fold alike are then ordered
// by their own bytes, so only identical lines tie. For ASCII this is the order
// of `LC_ALL=C sort -f`.
//
// So "Room 100: y" comes before "Room 10: x": ':' (0x3A) is after '0' (0x30).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowick {

// The folded form of each byte, for loops over many bytes.
const std::array<std::uint8_t, 256>& FoldTable();

// The folded form of a byte.
inline std::uint8_t FoldByte(std::uint8_t byte) {
  return FoldTable()[byte];
}

// <0, 0 or >0 as `a` sorts before, with or after `b`; 0 only for equal bytes.
int CompareLines(std::string_view a, std::string_view b);

// <0 when `line` sorts before every line that starts with `folded_prefix`, 0
// when it starts with it (after folding), >0 when it sorts after them. Lines
// that start with a prefix are contiguous in the order, so this can drive a
// binary search.
int ComparePrefix(std::string_view line, std::string_view folded_prefix);

// Typed text (UTF-16) as folded code page bytes, or nothing when a character
// of it is not in the code page (then no line can start with it).
std::optional<std::string> FoldTyped(std::u16string_view text);

}  // namespace marrowick
