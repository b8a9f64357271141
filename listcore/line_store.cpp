/*
 * Refuses lines Append() can't take, finds the byte bound for the sort's keys, and empties the
 * table.
 */
#include "listcore/line_store.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace marrowick {

void LineStore::RefuseLine(std::size_t length) {
  // Append() calls this only on refusal, so a length within the limit means positions ran out.
  if (length > kMaxLineBytes) {
    throw std::length_error("line too long for the store");
  }
  throw std::length_error("line store full");
}

std::uint8_t LineStore::HighestByte(std::size_t from, std::size_t to) const {
  // One pass the compiler turns into wide comparisons.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(bytes_.data());
  std::uint8_t highest = 0;
  for (std::size_t i = from; i < to; ++i) {
    // Length bytes count too: a line of 200 'a's gives 200, not 97, still an upper bound.
    highest = std::max(highest, bytes[i]);
  }
  return highest;
}

void LineStore::Clear() {
  bytes_.Release();
}

}  // namespace marrowick
