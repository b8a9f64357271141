#include "listcore/line_store.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace marrowick {

namespace {

constexpr std::uint64_t kPositions = std::uint64_t{1} << 32;

}  // namespace

LineStore::Position LineStore::Append(std::string_view line) {
  if (line.size() > kMaxLineBytes) {
    throw std::length_error("line too long for the store");
  }
  const std::size_t record = RecordBytes(line.size());
  const std::size_t position = bytes_.size();
  if (position + record > kPositions) {
    throw std::length_error("line store full");
  }
  bytes_.Reserve(position + record);  // the one step that can fail

  char* at = bytes_.Extend(record);
  *at = static_cast<char>(line.size());
  if (!line.empty()) {
    std::memcpy(at + 1, line.data(), line.size());
  }
  return static_cast<Position>(position);
}

std::uint8_t LineStore::HighestByte() const {
  // One pass the compiler turns into wide comparisons.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(bytes_.data());
  std::uint8_t highest = 0;
  for (std::size_t i = 0; i < bytes_.size(); ++i) {
    highest = std::max(highest, bytes[i]);
  }
  return highest;
}

void LineStore::Clear() {
  bytes_.Release();
}

}  // namespace marrowick
