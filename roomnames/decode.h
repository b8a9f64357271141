// Decoding a room-name block: bytes in, room lines out. Nothing here touches a
// file; room_file.h supplies the bytes of a file through the same interface.
//
// The block: an 8-byte header (skipped), then 10-byte records (a room number
// byte and nine name bytes, each the complement of its character; 0xFF is a
// filler), then a closing byte. The first record is always decoded; another one
// is started while at least two bytes remain past the reading position. Bytes
// past the end read as 0, so a torn record still gives a line.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roomnames {

inline constexpr std::int64_t kHeaderSize = 8;
inline constexpr std::size_t kRecordSize = 10;
// "Room " + up to three digits + ": " + up to nine name bytes.
inline constexpr std::size_t kMaxLineSize = 19;

using Record = std::uint8_t[kRecordSize];

// Writes the line "Room %.2d: %s" of one record to `out` (kMaxLineSize bytes at
// least) and returns its length.
std::size_t FormatRoomLine(const Record& record, char* out);

// Bytes of a block from offset 8 onwards, a run at a time.
template <typename T>
concept ByteSource = requires(T source) {
  // The next run of bytes at the reading position; empty when none can be had
  // now (end of data, or a failed read).
  { source.Fill() } -> std::same_as<std::span<const std::uint8_t>>;
  // The whole block's size, as known at the latest Fill().
  { source.Size() } -> std::same_as<std::int64_t>;
};

// Calls sink(std::string_view line) for each room line, in block order. The
// view is valid only during the call. A sink that throws ends the decoding.
template <ByteSource Source, typename Sink>
void DecodeRoomBlock(Source& source, Sink&& sink) {
  std::int64_t position = kHeaderSize;  // moves by the bytes actually delivered
  std::span<const std::uint8_t> run = source.Fill();
  std::int64_t size = source.Size();
  const std::uint8_t* next = run.data();
  const std::uint8_t* end = next + run.size();
  char line[kMaxLineSize];
  for (;;) {
    Record record;
    // Set when the source delivers nothing inside a record. For data that
    // stays put that only happens at its end, where the end rule stops anyway;
    // for data whose size claims more than can be read it is what makes the
    // decoding end.
    bool stalled = false;
    if (end - next >= static_cast<std::ptrdiff_t>(kRecordSize)) {
      std::memcpy(record, next, kRecordSize);
      next += kRecordSize;
      position += kRecordSize;
    } else {
      for (auto& byte : record) {
        if (next == end && !stalled) {
          run = source.Fill();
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
    }
    sink(std::string_view(line, FormatRoomLine(record, line)));
    if (stalled || position >= size - 1) {
      return;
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

 private:
  std::span<const std::uint8_t> rest_;
  std::int64_t size_;
};

template <typename Sink>
void DecodeRoomLines(std::span<const std::uint8_t> block, Sink&& sink) {
  MemorySource source(block);
  DecodeRoomBlock(source, sink);
}

std::vector<std::string> DecodeRoomLines(std::span<const std::uint8_t> block);

}  // namespace roomnames
