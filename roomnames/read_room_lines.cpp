/*
 * Collects the streamed lines as owned copies; a read failure throws, returning none of them.
 */
#include "roomnames/read_room_lines.h"

namespace marrowick {

std::vector<std::string> ReadRoomLines(std::string_view path) {
  std::vector<std::string> lines;
  ReadRoomLines(path, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace marrowick
