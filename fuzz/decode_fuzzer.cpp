// Decodes every input twice, from memory and from a source that hands the bytes
// over in short runs, and checks both against a plain byte-by-byte model of the
// format. Any difference aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/room_lines.h"

namespace {

using Lines = std::vector<std::string>;

// The format read one byte at a time, as plainly as it can be written: reading
// starts at offset 8, a read past the end gives 0 and doesn't move, and another
// record follows while at least two bytes remain.
Lines Model(std::span<const std::uint8_t> bytes) {
  const auto size = static_cast<std::int64_t>(bytes.size());
  std::int64_t position = 8;
  const auto read = [&]() -> std::uint8_t {
    if (position < size) {
      return bytes[static_cast<std::size_t>(position++)];
    }
    return 0;
  };
  Lines lines;
  do {
    const int room = read();
    std::string name;
    for (int i = 0; i < 9; ++i) {
      const std::uint8_t value = read();
      if (value != 0xFF) {
        name.push_back(static_cast<char>(value ^ 0xFF));
      }
    }
    char number[8];
    std::snprintf(number, sizeof number, "%.2d", room);
    lines.push_back("Room " + std::string(number) + ": " + name);
  } while (position < size - 1);
  return lines;
}

// The bytes from offset 8 in runs of 1 to 16 bytes. The run lengths come from
// the input itself, so the fuzzer steers where the runs break, records included.
class ShortRunSource {
 public:
  ShortRunSource(std::span<const std::uint8_t> bytes, bool single_bytes)
      : bytes_(bytes), single_bytes_(single_bytes) {}

  std::span<const std::uint8_t> Fill() {
    if (offset_ >= bytes_.size()) {
      return {};
    }
    std::size_t length = 1;
    if (!single_bytes_) {
      length += bytes_[(runs_ * 7) % bytes_.size()] % 16;
    }
    ++runs_;
    const auto run = bytes_.subspan(offset_, std::min(length, bytes_.size() - offset_));
    offset_ += run.size();
    return run;
  }
  std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t CurrentSize() const { return Size(); }
  bool Failed() const { return false; }

 private:
  std::span<const std::uint8_t> bytes_;
  bool single_bytes_;
  std::size_t offset_ = 8;
  std::size_t runs_ = 0;
};

[[noreturn]] void Fail(const char* decoder, const Lines& expected, const Lines& actual) {
  std::fprintf(stderr, "%s: %zu lines, the model gives %zu\n", decoder, actual.size(),
               expected.size());
  for (std::size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    const std::string_view want = i < expected.size() ? std::string_view(expected[i]) : "(none)";
    const std::string_view got = i < actual.size() ? std::string_view(actual[i]) : "(none)";
    if (want != got) {
      std::fprintf(stderr, "first difference at line %zu:\n  model:   %.*s\n  decoder: %.*s\n", i,
                   static_cast<int>(want.size()), want.data(), static_cast<int>(got.size()),
                   got.data());
      break;
    }
  }
  std::abort();
}

void Check(const char* decoder, const Lines& expected, const Lines& actual) {
  if (actual.empty() || actual != expected) {
    Fail(decoder, expected, actual);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const Lines expected = Model(bytes);

  Check("DecodeRoomLines", expected, testing_support::DecodeAllRoomLines(bytes));

  for (const bool single_bytes : {true, false}) {
    ShortRunSource source(bytes, single_bytes);
    Lines lines;
    marrowick::DecodeRoomBlock(source, [&](std::string_view line) { lines.emplace_back(line); });
    Check(single_bytes ? "DecodeRoomBlock, one byte a run" : "DecodeRoomBlock, short runs",
          expected, lines);
  }
  return 0;
}
