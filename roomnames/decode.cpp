#include "roomnames/decode.h"

namespace marrowick {

// Copies each line into a string, since the sink's view ends with the call.
std::vector<std::string> DecodeRoomLines(std::span<const std::uint8_t> block) {
  std::vector<std::string> lines;
  DecodeRoomLines(block, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace marrowick
