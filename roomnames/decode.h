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

#include <algorithm>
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

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace marrowick {

inline constexpr std::int64_t kHeaderSize = 8;
inline constexpr std::size_t kRecordSize = 10;
// "Room " + up to three digits + ": " + up to nine name bytes.
inline constexpr std::size_t kMaxLineSize = 19;

static_assert(std::endian::native == std::endian::little, "names are decoded a word at a time");

using Record = std::uint8_t[kRecordSize];

namespace detail {

// "Room %.2d: " of every room number, padded to 16 bytes to be copied in one
// move; the text is 9 bytes long, 10 from room 100 on.
inline constexpr auto kLineStarts = [] {
  std::array<std::array<char, 16>, 256> table{};
  for (int n = 0; n < 256; ++n) {
    auto& entry = table[static_cast<std::size_t>(n)];
    std::size_t at = 0;
    for (const char c : std::string_view("Room ")) {
      entry[at++] = c;
    }
    if (n >= 100) {
      entry[at++] = static_cast<char>('0' + n / 100);
    }
    entry[at++] = static_cast<char>('0' + n / 10 % 10);
    entry[at++] = static_cast<char>('0' + n % 10);
    entry[at++] = ':';
    entry[at++] = ' ';
  }
  return table;
}();

// Writes the name of `record` at out + `start`, any fillers dropped, and
// returns the line's length: a filler in the middle drops just that one place.
inline std::size_t WriteNameByteByByte(const std::uint8_t* record, char* out, std::size_t start) {
  std::size_t length = start;
  for (std::size_t i = 1; i < kRecordSize; ++i) {
    out[length] = static_cast<char>(record[i] ^ 0xFF);
    length += record[i] != 0xFF ? 1 : 0;
  }
  return length;
}

}  // namespace detail

// Writes the line "Room %.2d: %s" of the record of kRecordSize bytes at
// `record` to `out` (kMaxLineSize bytes at least, all of which it may write)
// and returns its length. Inline: it runs once per room.
inline std::size_t FormatRoomLine(const std::uint8_t* record, char* out) {
  std::memcpy(out, detail::kLineStarts[record[0]].data(), 16);
  const std::size_t start = record[0] >= 100 ? 10 : 9;
  // Names are nearly always letters padded with trailing fillers. All nine
  // bytes are written and the length found with word arithmetic, without a
  // branch on the length, which varies from room to room.
  std::uint64_t chars = 0;  // bytes 1..8, complemented: a filler becomes 0
  std::memcpy(&chars, record + 1, 8);
  chars = ~chars;
  const auto last = static_cast<std::uint8_t>(~record[9]);
  std::memcpy(out + start, &chars, 8);
  out[start + 8] = static_cast<char>(last);
  constexpr std::uint64_t kLow = 0x0101010101010101;
  constexpr std::uint64_t kHigh = 0x8080808080808080;
  // 0x80 in the lowest byte that is 0, and maybe in bytes above it: exact for
  // the lowest, which is all that is used.
  const std::uint64_t fillers = (chars - kLow) & ~chars & kHigh;
  // The bits of the bytes up to the first filler, that one included; all 64
  // when there is none.
  const std::uint64_t through_first = fillers ^ (fillers - 1);
  // A letter after a filler: in the eight bytes, or the ninth after one there.
  const std::uint64_t letter_after_filler =
      (chars & ~through_first) | (last & (0 - static_cast<std::uint64_t>(fillers != 0)));
  if (letter_after_filler == 0) [[likely]] {
    // The name is the bytes before the first filler: a bit a byte, and bit 63
    // for "none", so that finding it takes no branch either.
    const std::uint64_t marks = (fillers >> 7) | (std::uint64_t{1} << 63);
    const auto first = static_cast<std::size_t>(std::countr_zero(marks) + 1) / 8;
    return start + first + static_cast<std::size_t>((fillers == 0) & (last != 0));
  }
  return detail::WriteNameByteByByte(record, out, start);
}

// Room for the lines of `count` records formatted by FormatRoomLines().
constexpr std::size_t RoomLinesSpace(std::size_t count) {
  return count * (kMaxLineSize + 1);
}

// Writes the line of each record in `records` (whole records, kRecordSize
// bytes each), each followed by `end`, to `out` (RoomLinesSpace() of their
// count, all of which it may write) and returns the bytes of lines written.
// For many rooms at once: one tight loop, no call per line.
inline std::size_t FormatRoomLines(std::span<const std::uint8_t> records, char end, char* out) {
  char* next = out;
  const std::uint8_t* record = records.data();
  const std::uint8_t* const stop = record + records.size();
#if defined(__SSE2__)
  // Sixteen bytes at a time, the record and the start of the next one: for
  // every record but the last. Half the instructions of the word arithmetic.
  const __m128i ones = _mm_set1_epi8(-1);
  for (; stop - record >= 16; record += kRecordSize) {
    std::memcpy(next, detail::kLineStarts[record[0]].data(), 16);
    const std::size_t start = record[0] >= 100 ? 10 : 9;
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(record));
    const __m128i is_filler = _mm_cmpeq_epi8(bytes, ones);
    // The name, complemented, at the start of the vector; the bytes after it
    // land where the next line will be written.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(next + start),
                     _mm_srli_si128(_mm_xor_si128(bytes, ones), 1));
    // Bit i for a filler at byte i of the record (1..9), and bit 10 for none.
    const unsigned fillers = (static_cast<unsigned>(_mm_movemask_epi8(is_filler)) & 0x3FE) | 0x400;
    std::size_t length = start + static_cast<std::size_t>(std::countr_zero(fillers)) - 1;
    // Nothing but fillers from the first one on: adding its bit carries
    // through them all.
    if (fillers + (fillers & (0 - fillers)) != 0x800) [[unlikely]] {
      length = detail::WriteNameByteByByte(record, next, start);
    }
    next[length] = end;
    next += length + 1;
  }
#endif
  for (; record != stop; record += kRecordSize) {
    const std::size_t length = FormatRoomLine(record, next);
    next[length] = end;
    next += length + 1;
  }
  return static_cast<std::size_t>(next - out);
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

// Calls sink(std::span<const std::uint8_t> records) with the records of the
// block a line is given for, in block order, as runs of whole records
// (kRecordSize bytes each, at least one). A run is valid only during the call.
// A sink that throws ends the decoding. When the source fails, the decoding
// ends with the records it delivered in full; the caller asks the source why.
template <ByteSource Source, typename Sink>
void DecodeRoomRecords(Source& source, Sink&& sink) {
  std::int64_t position = kHeaderSize;  // moves by the bytes actually delivered
  std::span<const std::uint8_t> run = source.Fill();
  if (source.Failed()) {
    return;  // not even the first record: none of it was read
  }
  std::int64_t size = source.Size();
  const std::uint8_t* next = run.data();
  const std::uint8_t* end = next + run.size();
  constexpr auto kRecord = static_cast<std::int64_t>(kRecordSize);
  for (;;) {
    // Set when the source delivers nothing inside a record. For data that
    // stays put that only happens at its end, where the end rule stops anyway;
    // for data whose size claims more than can be read it is what makes the
    // decoding end.
    bool stalled = false;
    if (end - next >= kRecord) {
      // The whole records here, up to the first one after which the end rule
      // asks to stop: until then nothing can change, so they go in one run.
      const std::int64_t to_last = size - 1 - position;
      const std::int64_t until_stop = to_last <= kRecord ? 1 : (to_last + kRecord - 1) / kRecord;
      const std::int64_t count = std::min<std::int64_t>((end - next) / kRecord, until_stop);
      const auto bytes = static_cast<std::size_t>(count * kRecord);
      const std::span<const std::uint8_t> records(next, bytes);
      next += bytes;
      position += count * kRecord;
      sink(records);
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
      sink(std::span<const std::uint8_t>(record, kRecordSize));
    }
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

// Calls sink(std::string_view line) for each room line, in block order. The
// view is valid only during the call. A sink that throws ends the decoding.
// When the source fails, the decoding ends with the lines of the records it
// delivered in full; the caller asks the source why.
template <ByteSource Source, typename Sink>
void DecodeRoomBlock(Source& source, Sink&& sink) {
  char line[kMaxLineSize];
  DecodeRoomRecords(source, [&](std::span<const std::uint8_t> records) {
    for (std::size_t at = 0; at < records.size(); at += kRecordSize) {
      sink(std::string_view(line, FormatRoomLine(records.data() + at, line)));
    }
  });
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
