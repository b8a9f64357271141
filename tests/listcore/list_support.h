// What the list's tests share: reading a list out, a headroom the test sets,
// the refusal, and allocation failures on demand.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "listcore/line_list.h"
#include "listcore/line_order.h"
#include "os/memory_headroom.h"
#include "text/messages.h"

#if defined(__SANITIZE_ADDRESS__)
#define LISTCORE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LISTCORE_ASAN 1
#endif
#endif

namespace listcore_test {

using Lines = std::vector<std::string>;
using marrowick::LineList;
using marrowick::MemoryHeadroom;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// The list's own figures (line_list.cpp), which the refusal tests hold it
// to: what it keeps free for reporting a refusal, and the memory on top that
// the program's own files keep in the page cache.
constexpr std::uint64_t kReserveBytes = 64 * kMiB;
constexpr std::uint64_t kOwnFilesBytes = 64 * kMiB;

// Allocation failure on demand (refusal_test.cpp replaces operator new): the
// n-th allocation from now fails, once. The address sanitizer brings its own
// allocation functions, so not with it.
#if defined(LISTCORE_ASAN)
inline constexpr bool kInjectsAllocationFailures = false;
#else
inline constexpr bool kInjectsAllocationFailures = true;
#endif
void FailAllocation(long nth);
// Whether the failure armed last has happened; disarms it.
bool AllocationFailed();

// The headroom a list sees: what the test puts in `left`, unlimited to begin
// with.
struct FakeHeadroom {
  MemoryHeadroom::Bytes left;
  int looks = 0;

  LineList::Headroom Callback() {
    return [this] {
      ++looks;
      return left;
    };
  }
};

// What the list told its view, one line a call, with the rows shown then:
// "BeginInsert 2 shown 3", "EndInsert shown 4 [line]", "BeginReset shown 3".
class RecordingObserver final : public marrowick::LineListObserver {
 public:
  // Set once the list is made: the list takes its observer when it is made.
  const LineList* list = nullptr;
  std::vector<std::string> events;

  void BeginReset() override { events.push_back("BeginReset shown " + Shown()); }
  void EndReset() override { events.push_back("EndReset shown " + Shown()); }
  void BeginInsert(int row) override {
    row_ = row;
    events.push_back("BeginInsert " + std::to_string(row) + " shown " + Shown());
  }
  // With the line the view then finds in the row it was told of.
  void EndInsert() override {
    events.push_back("EndInsert shown " + Shown() + " [" + std::string(list->Line(row_)) + "]");
  }

 private:
  std::string Shown() const { return std::to_string(list->Shown()); }
  int row_ = -1;
};

// A list that never runs short, whatever the machine running the tests has.
inline LineList::Headroom Plenty() {
  return [] { return MemoryHeadroom::Bytes{}; };
}

inline Lines LinesOf(const LineList& list) {
  Lines lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int row = 0; row < list.Count(); ++row) {
    lines.emplace_back(list.Line(row));
  }
  return lines;
}

inline void AddAll(LineList& list, const Lines& lines) {
  for (const auto& line : lines) {
    list.Add(line);
  }
}

// Whether Add() refuses the line, and with the message the window shows.
inline bool Refused(LineList& list, std::string_view line) {
  try {
    list.Add(line);
  } catch (const marrowick::Error& error) {
    EXPECT_EQ(error.text(), "Unable to insert a line");
    return true;
  }
  return false;
}

// A typical room line, 19 bytes; in no order as `i` goes up.
inline std::string RoomLine(int i) {
  char line[32];
  const int length = std::snprintf(line, sizeof line, "Room %03d: %c%08d", 100 + i % 156,
                                   'A' + i % 26, static_cast<int>(i * 7919LL % 99'999'989));
  return {line, static_cast<std::size_t>(length)};
}

inline std::string Hex(std::string_view line) {
  std::string hex;
  char byte[4];
  for (const char c : line) {
    std::snprintf(byte, sizeof byte, "%02x ", static_cast<unsigned>(static_cast<std::uint8_t>(c)));
    hex += byte;
  }
  return hex;
}

// Equal line lists, or where they part, in hex: whole lists of thousands of
// lines would bury it.
inline testing::AssertionResult SameLines(const Lines& got, const Lines& want) {
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return testing::AssertionFailure() << "row " << i << " of " << got.size() << ": got ["
                                         << Hex(got[i]) << "] want [" << Hex(want[i]) << "]";
    }
  }
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << got.size() << " lines, want " << want.size();
  }
  return testing::AssertionSuccess();
}

// The order a line list must end in: equal lines (identical bytes) in the
// order given.
inline Lines StableSorted(Lines lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
    return marrowick::CompareLines(a, b) < 0;
  });
  return lines;
}

}  // namespace listcore_test
