#include "ui/listbox/line_store.h"

#include <cstring>
#include <stdexcept>

namespace marrowick {

namespace {

constexpr std::uint64_t kPositions = std::uint64_t{1} << 32;

}  // namespace

LineStore::Position LineStore::Append(std::string_view line) {
  const std::size_t record = RecordBytes(line.size());
  const std::size_t position = bytes_.size();
  if (position + record > kPositions) {
    throw std::length_error("line store full");
  }
  bytes_.Reserve(position + record);  // the one step that can fail

  char* at = bytes_.Extend(record);
  for (std::size_t length = line.size();; length >>= 7) {
    if (length < 0x80) {
      *at++ = static_cast<char>(length);
      break;
    }
    *at++ = static_cast<char>((length & 0x7F) | 0x80);
  }
  if (!line.empty()) {
    std::memcpy(at, line.data(), line.size());
  }
  ++count_;
  return static_cast<Position>(position);
}

void LineStore::Clear() {
  bytes_.Release();
  count_ = 0;
}

}  // namespace marrowick
