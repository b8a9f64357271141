// The order of the list's lines, kept in one place so that sorting, sorted
// insertion and type-ahead agree.
//
// Lines are bytes of the room code page (text/codepage.h). They compare
// case-insensitively on the text they show: each byte is folded as the code
// page folds it, to the byte of its upper-case form ('a' and 'A' fold to 'A',
// 0xE9 e-acute to 0xC9, 0xFF y-diaeresis to 0x9F); a byte whose upper-case
// form is not in the code page folds to itself (0xB5 micro sign, 0xDF sharp s).
// Folded lines compare byte by byte as unsigned values, a line that is a prefix
// of another first. Lines that fold alike are then ordered by their own bytes,
// so only identical lines tie. For ASCII this is the order of `LC_ALL=C sort -f`.
//
// So "Room 100: y" comes before "Room 10: x": ':' (0x3A) is after '0' (0x30).
#pragma once

#include <string_view>

namespace marrowick {

// <0, 0 or >0 as `a` sorts before, with or after `b`; 0 only for equal bytes.
int CompareLines(std::string_view a, std::string_view b);

// <0 when `line` sorts before every line that starts with `folded_prefix`, 0
// when it starts with it (after folding), >0 when it sorts after them. Lines
// that start with a prefix are contiguous in the order, so this can drive a
// binary search. The code page's FoldTyped makes a prefix of typed text.
int ComparePrefix(std::string_view line, std::string_view folded_prefix);

}  // namespace marrowick
