// Every room line of a block at once, for tests, benchmarks and the fuzzer;
// the program itself takes lines one at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "roomnames/decode.h"
#include "roomnames/read_room_lines.h"

namespace testing_support {

inline std::vector<std::string> DecodeAllRoomLines(std::span<const std::uint8_t> block) {
  std::vector<std::string> lines;
  marrowick::DecodeRoomLines(block, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

inline std::vector<std::string> ReadAllRoomLines(std::string_view path) {
  std::vector<std::string> lines;
  marrowick::ReadRoomLines(path, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace testing_support
