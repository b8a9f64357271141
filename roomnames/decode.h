// Decoding a room-name block: bytes in, room lines out. Nothing here touches a
// file; room_file.h supplies the bytes of a file through the same interface.
//
// The block: an 8-byte header (skipped), then 10-byte records (a room number
// byte and nine name bytes, each the complement of its character; 0xFF is a
// filler), then a closing byte. The first record is always decoded; another one
// is started while at least two bytes remain past the reading position. Bytes
// past the end read as 0, so a torn record still gives a line. A failed read is
// not an end: the record it cuts short is never given out.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace marrowick {

inline constexpr std::int64_t kHeaderSize = 8;
inline constexpr std::size_t kRecordSize = 10;
// "Room " + up to three digits + ": " + up to nine name bytes.
inline constexpr std::size_t kMaxLineSize = 19;

static_assert(std::endian::native == std::endian::little, "names are decoded a word at a time");

using Record = std::uint8_t[kRecordSize];

namespace detail {

// "%.2d" of every room number: the digits in [1..3], their count in [0].
inline constexpr auto kRoomNumbers = [] {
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

}  // namespace detail

// Writes the line "Room %.2d: %s" of the record of kRecordSize bytes at
// `record` to `out` (kMaxLineSize bytes at least) and returns its length.
// Inline: it runs once per room.
inline std::size_t FormatRoomLine(const std::uint8_t* record, char* out) {
  std::memcpy(out, "Room ", 5);
  const auto& number = detail::kRoomNumbers[record[0]];
  std::memcpy(out + 5, number.data() + 1, 3);
  std::size_t length = 5 + static_cast<std::size_t>(number[0]);
  out[length++] = ':';
  out[length++] = ' ';
  // Names are nearly always letters padded with trailing fillers: then the name
  // is the leading bytes that are not fillers, found with word arithmetic.
  std::uint64_t chars = 0;  // bytes 1..8, complemented: a filler becomes 0
  std::memcpy(&chars, record + 1, 8);
  chars = ~chars;
  const auto last = static_cast<std::uint8_t>(~record[9]);
  std::memcpy(out + length, &chars, 8);
  out[length + 8] = static_cast<char>(last);
  constexpr std::uint64_t kLow = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  // Exact for the lowest zero byte, which is all that is used.
  const std::uint64_t zeros = (chars - kLow) & ~chars & kHigh;
  if (zeros == 0) {
    return length + 8 + (last != 0 ? 1 : 0);
  }
  const auto leading = static_cast<unsigned>(std::countr_zero(zeros)) / 8;
  if ((chars >> (8 * leading)) == 0 && last == 0) {
    return length + leading;
  }
  // A filler in the middle drops just that one place.
  for (std::size_t i = 1; i < kRecordSize; ++i) {
    out[length] = static_cast<char>(record[i] ^ 0xFF);
    length += record[i] != 0xFF ? 1 : 0;
  }
  return length;
}

// Bytes of a block from offset 8 onwards, a run at a time.
template <typename T>
concept ByteSource = requires(T source) {
  // The next run of bytes at the reading position; empty when none can be had
  // now: at the end of the data, or when reading failed.
  { source.Fill() } -> std::same_as<std::span<const std::uint8_t>>;
  // The whole block's size, as known at the latest Fill() or CurrentSize().
  { source.Size() } -> std::same_as<std::int64_t>;
  // The whole block's size, taken afresh now.
  { source.CurrentSize() } -> std::same_as<std::int64_t>;
  // Whether reading failed (not merely found no more data); from then on the
  // source delivers nothing.
  { source.Failed() } -> std::same_as<bool>;
};

// Calls sink(std::string_view line) for each room line, in block order. The
// view is valid only during the call. A sink that throws ends the decoding.
// When the source fails, the decoding ends with the lines of the records it
// delivered in full; the caller asks the source why.
template <ByteSource Source, typename Sink>
void DecodeRoomBlock(Source& source, Sink&& sink) {
  std::int64_t position = kHeaderSize;  // moves by the bytes actually delivered
  std::span<const std::uint8_t> run = source.Fill();
  if (source.Failed()) {
    return;  // not even the first record: none of it was read
  }
  std::int64_t size = source.Size();
  const std::uint8_t* next = run.data();
  const std::uint8_t* end = next + run.size();
  char line[kMaxLineSize];
  for (;;) {
    // Set when the source delivers nothing inside a record. For data that
    // stays put that only happens at its end, where the end rule stops anyway;
    // for data whose size claims more than can be read it is what makes the
    // decoding end.
    bool stalled = false;
    std::size_t length = 0;
    if (end - next >= static_cast<std::ptrdiff_t>(kRecordSize)) {
      length = FormatRoomLine(next, line);
      next += kRecordSize;
      position += kRecordSize;
    } else {
      Record record;
      for (auto& byte : record) {
        if (next == end && !stalled) {
          run = source.Fill();
          if (source.Failed()) {
            // The zeros that would complete this record stand for nothing
            // that was read.
            return;
          }
          size = source.Size();
          next = run.data();
          end = next + run.size();
          stalled = run.empty();
        }
        byte = 0;  // what a read at the end leaves in place
        if (next != end) {
          byte = *next++;
          ++position;
        }
      }
      length = FormatRoomLine(record, line);
    }
    sink(std::string_view(line, length));
    if (stalled || position >= size - 1) {
      if (stalled) {
        return;
      }
      // The size is that of the latest Fill(); a room appended since must be
      // read as if the size were taken after every record.
      size = source.CurrentSize();
      if (source.Failed() || position >= size - 1) {
        return;
      }
    }
  }
}

// A block held in memory.
class MemorySource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> block)
      : rest_(block.size() > static_cast<std::size_t>(kHeaderSize) ? block.subspan(kHeaderSize)
                                                                   : block.last(0)),
        size_(static_cast<std::int64_t>(block.size())) {}

  std::span<const std::uint8_t> Fill() { return std::exchange(rest_, rest_.last(0)); }
  std::int64_t Size() const { return size_; }
  std::int64_t CurrentSize() const { return size_; }
  bool Failed() const { return false; }

 private:
  std::span<const std::uint8_t> rest_;
  std::int64_t size_;
};

template <typename Sink>
void DecodeRoomLines(std::span<const std::uint8_t> block, Sink&& sink) {
  MemorySource source(block);
  DecodeRoomBlock(source, sink);
}

}  // namespace marrowick
