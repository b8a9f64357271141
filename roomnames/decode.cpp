#include "roomnames/decode.h"

#include <array>

namespace roomnames {

namespace {

// "%.2d" of every room number: the digits in [1..3], their count in [0].
constexpr auto kRoomNumbers = [] {
  std::array<std::array<char, 4>, 256> table{};
  for (int n = 0; n < 256; ++n) {
    auto& entry = table[static_cast<std::size_t>(n)];
    if (n >= 100) {
      entry = {3, static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
               static_cast<char>('0' + n % 10)};
    } else {
      entry = {2, static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10), 0};
    }
  }
  return table;
}();

}  // namespace

std::size_t FormatRoomLine(const Record& record, char* out) {
  std::memcpy(out, "Room ", 5);
  const auto& number = kRoomNumbers[record[0]];
  std::memcpy(out + 5, number.data() + 1, 3);
  std::size_t length = 5 + static_cast<std::size_t>(number[0]);
  out[length++] = ':';
  out[length++] = ' ';
  for (std::size_t i = 1; i < kRecordSize; ++i) {
    // Written every time, kept only when it is not a filler: no branch to
    // mispredict on names of mixed lengths.
    out[length] = static_cast<char>(record[i] ^ 0xFF);
    length += record[i] != 0xFF ? 1 : 0;
  }
  return length;
}

std::vector<std::string> DecodeRoomLines(std::span<const std::uint8_t> block) {
  std::vector<std::string> lines;
  DecodeRoomLines(block, [&](std::string_view line) { lines.emplace_back(line); });
  return lines;
}

}  // namespace roomnames
