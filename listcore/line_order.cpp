/*
 * Both comparisons walk the bytes the two sides share through the code page's fold table, and let
 * length decide only when those fold alike.
 */
#include "listcore/line_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/codepage.h"

namespace marrowick {

int CompareLines(std::string_view a, std::string_view b) {
  const auto& fold = RoomCodePage().FoldTable();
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
  // Equal lengths here, so raw bytes break the tie: "AB" precedes "ab" (0x41 < 0x61). Empty views
  // may hold null pointers, which memcmp must not get.
  return common == 0 ? 0 : std::memcmp(pa, pb, common);
}

int ComparePrefix(std::string_view line, std::string_view folded_prefix) {
  const auto& fold = RoomCodePage().FoldTable();
  const std::size_t common = std::min(line.size(), folded_prefix.size());
  for (std::size_t i = 0; i < common; ++i) {
    const std::uint8_t l = fold[static_cast<std::uint8_t>(line[i])];
    const auto p = static_cast<std::uint8_t>(folded_prefix[i]);
    if (l != p) {
      return l < p ? -1 : 1;
    }
  }
  // A line that runs out first sorts before: "Room 1" against "ROOM 10" gives -1.
  return line.size() < folded_prefix.size() ? -1 : 0;
}

}  // namespace marrowick
