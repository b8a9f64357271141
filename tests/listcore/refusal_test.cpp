// The list refuses a line, with "Unable to insert a line", at its capacity,
// when an allocation fails and while the headroom would no longer cover the
// lines, their sort and the window's report; a refused line changes nothing.
#if !defined(_WIN32)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <optional>
#include <ostream>
#include <string>

#include "list_support.h"
#include "listcore/line_list.h"
#include "listcore/line_order.h"
#include "listcore/line_sort.h"
#include "listcore/line_store.h"
#include "text/messages.h"

namespace {

long allocations_until_failure = 0;  // 0: never fail

}  // namespace

#if !defined(LISTCORE_ASAN)
// Out of line: inlined where this file deletes, free() would meet a pointer
// from operator new and GCC warns of a mismatch.
void* operator new(std::size_t size) {
  if (allocations_until_failure > 0) {
    --allocations_until_failure;
    if (allocations_until_failure == 0) {
      throw std::bad_alloc();
    }
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
// The memory came from malloc above, which the analyzer can't see.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);  // NOLINT(clang-analyzer-unix.MismatchedDeallocator)
}
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);  // NOLINT(clang-analyzer-unix.MismatchedDeallocator)
}
#endif

namespace listcore_test {

void FailAllocation(long nth) {
  allocations_until_failure = nth;
}

bool AllocationFailed() {
  const bool failed = allocations_until_failure == 0;
  allocations_until_failure = 0;
  return failed;
}

}  // namespace listcore_test

namespace {

using listcore_test::AddAll;
using listcore_test::FakeHeadroom;
using listcore_test::kMiB;
using listcore_test::kOwnFilesBytes;
using listcore_test::kReserveBytes;
using listcore_test::Lines;
using listcore_test::LinesOf;
using listcore_test::Plenty;
using listcore_test::RecordingObserver;
using listcore_test::Refused;
using listcore_test::RoomLine;
using listcore_test::SameLines;
using listcore_test::StableSorted;
using marrowick::kSortBytesPerLine;
using marrowick::LineList;
using marrowick::LineStore;
using marrowick::MemoryHeadroom;

constexpr std::uint64_t kUnlimited = MemoryHeadroom::kUnlimited;

struct CapacityCase {
  std::string name;
  bool sorted;
  bool batch;
  // Lines added and cleared before, up to the capacity.
  bool cleared_before;
  // The capacity is lowered to this after the lines are added.
  std::optional<int> lowered_to;
  friend void PrintTo(const CapacityCase& row, std::ostream* out) { *out << row.name; }
};

class CapacityTest : public testing::TestWithParam<CapacityCase> {};

// "0" would go first in sorted mode, so a half-done insert would show.
TEST_P(CapacityTest, RefusesTheLineAndChangesNothing) {
  const CapacityCase& row = GetParam();
  RecordingObserver observer;
  LineList list(&observer, Plenty());
  observer.list = &list;
  list.SetSorted(row.sorted);
  list.SetCapacity(row.lowered_to ? LineList::MaxCapacity() : 3);
  if (row.cleared_before) {
    AddAll(list, {"x", "y", "z"});
    list.Clear();
  }
  std::optional<LineList::Batch> batch;
  if (row.batch) {
    batch.emplace(list);
  }
  AddAll(list, {"c", "a", "b"});
  if (row.lowered_to) {
    list.SetCapacity(*row.lowered_to);
  }
  const std::uint64_t text_bytes = list.TextBytes();
  const int shown = list.Shown();
  observer.events.clear();

  // Not read before: in a sorted batch the lines are not yet in place.
  EXPECT_TRUE(Refused(list, "0"));
  EXPECT_TRUE(Refused(list, "0"));

  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.TextBytes(), text_bytes);
  EXPECT_EQ(list.Shown(), shown);
  EXPECT_TRUE(observer.events.empty());
  EXPECT_TRUE(SameLines(LinesOf(list), row.sorted ? Lines{"a", "b", "c"} : Lines{"c", "a", "b"}));
  batch.reset();
  EXPECT_EQ(list.Shown(), 3);
}

INSTANTIATE_TEST_SUITE_P(Lists, CapacityTest,
                         testing::Values(CapacityCase{"Appending", false, false, false, {}},
                                         CapacityCase{"Sorted", true, false, false, {}},
                                         CapacityCase{"AppendingInABatch", false, true, false, {}},
                                         CapacityCase{"SortedInABatch", true, true, false, {}},
                                         CapacityCase{"AfterClear", true, false, true, {}},
                                         CapacityCase{"LoweredBelowTheLinesHeld", false, false,
                                                      false, 1},
                                         CapacityCase{"LoweredToNone", true, true, false, 0}),
                         [](const auto& info) { return info.param.name; });

struct MemoryCase {
  std::string name;
  bool sorted;
  bool batch;
  friend void PrintTo(const MemoryCase& row, std::ostream* out) { *out << row.name; }
};

class AllocationFailureTest : public testing::TestWithParam<MemoryCase> {};

// Fails each allocation an Add makes in turn, on a fresh list each time:
// every failure must leave the list as it was, and able to take the line.
TEST_P(AllocationFailureTest, RefusesTheLineAndChangesNothing) {
  if (!listcore_test::kInjectsAllocationFailures) {
    GTEST_SKIP() << "allocation failures are injected through operator new";
  }
  const MemoryCase& row = GetParam();
  // An empty list; one whose tables are both full: 64 records of 8 bytes and
  // 64 positions fill their 512 and 256 bytes.
  for (const int held : {0, 64}) {
    SCOPED_TRACE("lines held: " + std::to_string(held));
    int failures = 0;
    for (long fail_at = 1;; ++fail_at) {
      LineList list(nullptr, Plenty());
      list.SetSorted(row.sorted);
      std::optional<LineList::Batch> batch;
      if (row.batch) {
        batch.emplace(list);
      }
      for (int i = held; i > 0; --i) {
        list.Add("line " + std::to_string(100 + i).substr(1));
      }
      const Lines before = LinesOf(list);
      const std::uint64_t text_bytes = list.TextBytes();

      listcore_test::FailAllocation(fail_at);
      const bool refused = Refused(list, "new");
      const bool failed = listcore_test::AllocationFailed();

      EXPECT_EQ(refused, failed) << "allocation " << fail_at;
      if (!refused) {
        EXPECT_EQ(list.Count(), held + 1);
        break;
      }
      ++failures;
      EXPECT_TRUE(SameLines(LinesOf(list), before)) << "allocation " << fail_at;
      EXPECT_EQ(list.TextBytes(), text_bytes) << "allocation " << fail_at;
      list.Add("new");
      Lines after = before;
      after.push_back("new");
      EXPECT_TRUE(SameLines(LinesOf(list), row.sorted ? StableSorted(after) : after));
    }
    EXPECT_GE(failures, 2);  // the order's table, then the store's
  }
}

INSTANTIATE_TEST_SUITE_P(Lists, AllocationFailureTest,
                         testing::Values(MemoryCase{"Appending", false, false},
                                         MemoryCase{"Sorted", true, false},
                                         MemoryCase{"SortedInABatch", true, true}),
                         [](const auto& info) { return info.param.name; });

// A list filled until the real address space limit stops it must still leave
// room to sort what it holds and to report the refusal.
TEST(AddressSpaceLimitTest, FilledToTheLimitStillSortsAndLeavesRoomForTheReport) {
#if defined(LISTCORE_ASAN)
  GTEST_SKIP() << "the address sanitizer maps more than any limit allows";
#endif
#if defined(_WIN32)
  GTEST_SKIP() << "no address space limit to set on Windows (RLIMIT_AS is Linux's)";
#else
  LineList list;  // the system's own headroom

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
  unsigned long mapped_pages = 0;
  std::ifstream statm("/proc/self/statm");
  ASSERT_TRUE(statm >> mapped_pages);
  rlimit limited = saved;
  limited.rlim_cur = mapped_pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + 128 * kMiB;
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < limited.rlim_cur) {
    GTEST_SKIP() << "the address space is limited already";
  }
  ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
  struct Restore {
    const rlimit& limit;
    ~Restore() { ::setrlimit(RLIMIT_AS, &limit); }
  } restore{saved};

  // What the report needs: the reserve, less what the tables may have grown
  // by without asking.
  constexpr std::uint64_t kReport = kReserveBytes - 4 * kMiB;
  const auto room_for = [](std::uint64_t bytes) {
    void* block = ::operator new(bytes, std::nothrow);
    ::operator delete(block);
    return block != nullptr;
  };
  int added = 0;
  {
    LineList::Batch batch(list);
    char line[32];
    for (bool refused = false; !refused;) {
      const int length = std::snprintf(line, sizeof line, "Room %03d: %08lld", added % 256,
                                       added * 7919LL % 99'999'989);
      refused = Refused(list, std::string_view(line, static_cast<std::size_t>(length)));
      added += refused ? 0 : 1;
    }
    EXPECT_TRUE(room_for(kSortBytesPerLine * static_cast<std::uint64_t>(added) + kReport));
    list.SetSorted(true);
  }
  EXPECT_TRUE(room_for(kReport));  // the sort's scratch given back

  EXPECT_GT(added, 100'000);
  EXPECT_EQ(list.Count(), added);
  EXPECT_EQ(list.Shown(), added);
  EXPECT_EQ(list.Line(0), "Room 000: 00000000");
  for (int row = 1; row < added; row += 997) {
    EXPECT_LT(marrowick::CompareLines(list.Line(row - 1), list.Line(row)), 0) << row;
  }
#endif
}

struct RoomCase {
  std::string name;
  bool address_space;  // what runs short; the other is plenty
  friend void PrintTo(const RoomCase& row, std::ostream* out) { *out << row.name; }
};

class RoomRunsOutTest : public testing::TestWithParam<RoomCase> {};

// The list stops while what is left still covers sorting its lines and
// showing the refusal, with the list as it was; and not long before.
TEST_P(RoomRunsOutTest, StopsInTimeAndNotLongBefore) {
  static constexpr std::uint64_t kLimit = 160 * kMiB;
  const bool address_space = GetParam().address_space;
  // What must be left besides the sort's scratch.
  const std::uint64_t kept = kReserveBytes + (address_space ? 0 : kOwnFilesBytes);
  // The headroom follows the list as the system's would: the address space
  // goes as tables are mapped, memory as their lines fill them.
  const auto used = [address_space](const LineList& list) -> std::uint64_t {
    return address_space ? list.AllocatedBytes()
                         : list.TextBytes() + sizeof(LineStore::Position) * list.Count();
  };
  LineList list(nullptr, [&list, &used, address_space] {
    const std::uint64_t left = kLimit - std::min(used(list), kLimit);
    return address_space ? MemoryHeadroom::Bytes{left, kUnlimited}
                         : MemoryHeadroom::Bytes{kUnlimited, left};
  });
  int added = 0;
  bool refused = false;
  LineList::Batch batch(list);
  while (!refused && added < 20'000'000) {
    refused = Refused(list, RoomLine(added));
    added += refused ? 0 : 1;
  }

  ASSERT_TRUE(refused);
  ASSERT_EQ(list.Count(), added);
  const std::uint64_t left = kLimit - used(list);
  const std::uint64_t sort = kSortBytesPerLine * static_cast<std::uint64_t>(added);
  ASSERT_GE(left, sort);
  EXPECT_GE(left - sort, kept) << "used " << used(list);
  EXPECT_LE(left - sort, kept + 16 * kMiB) << "used " << used(list);

  // Refused again while the room stays short, and nothing changes.
  const std::string last(list.Line(added - 1));
  const std::uint64_t text_bytes = list.TextBytes();
  EXPECT_TRUE(Refused(list, "Room 000: A"));
  EXPECT_EQ(list.Count(), added);
  EXPECT_EQ(list.TextBytes(), text_bytes);
  EXPECT_EQ(list.Line(added - 1), last);
  list.SetSorted(true);
  EXPECT_EQ(list.Shown(), added);
  EXPECT_LT(marrowick::CompareLines(list.Line(0), list.Line(added / 2)), 0);
  EXPECT_LT(marrowick::CompareLines(list.Line(added / 2), list.Line(added - 1)), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, RoomRunsOutTest,
                         testing::Values(RoomCase{"Memory", false}, RoomCase{"AddressSpace", true}),
                         [](const auto& info) { return info.param.name; });

// The first line whose Add grows a table by a MiB or more, and by how much,
// found on a list that never runs short.
struct TableGrowth {
  int line;
  std::uint64_t bytes;
};

TableGrowth FirstLargeGrowth() {
  static const TableGrowth growth = [] {
    LineList list(nullptr, Plenty());
    for (int i = 0;; ++i) {
      const std::size_t before = list.AllocatedBytes();
      list.Add(RoomLine(i));
      if (list.AllocatedBytes() - before >= kMiB) {
        return TableGrowth{i, list.AllocatedBytes() - before};
      }
    }
  }();
  return growth;
}

struct GrowthCase {
  std::string name;
  // Headroom beyond what the line needs, or none for no limit; the address
  // space needs the table's growth on top.
  std::optional<std::int64_t> address_space;
  std::optional<std::int64_t> memory;
  bool accepted;
  friend void PrintTo(const GrowthCase& row, std::ostream* out) { *out << row.name; }
};

class TableGrowthTest : public testing::TestWithParam<GrowthCase> {};

// Mapping a larger table takes address space for all of it at once; filling
// it takes memory only as lines come.
TEST_P(TableGrowthTest, AddressSpaceMustCoverTheGrowthMemoryNeedNot) {
  const GrowthCase& row = GetParam();
  const TableGrowth growth = FirstLargeGrowth();
  FakeHeadroom headroom;
  LineList list(nullptr, headroom.Callback());
  for (int i = 0; i < growth.line; ++i) {
    list.Add(RoomLine(i));
  }
  // The reserve, the sort's scratch with the line, and the 8 MiB of lines
  // the list asks for at a time; memory also for the program's own files.
  const std::uint64_t needed =
      kReserveBytes + kSortBytesPerLine * static_cast<std::uint64_t>(growth.line + 1) + 8 * kMiB;
  headroom.left.address_space =
      row.address_space ? needed + growth.bytes + *row.address_space : kUnlimited;
  headroom.left.memory = row.memory ? needed + kOwnFilesBytes + *row.memory : kUnlimited;
  const int looks = headroom.looks;
  const std::uint64_t text_bytes = list.TextBytes();

  const bool refused = Refused(list, RoomLine(growth.line));

  EXPECT_GT(headroom.looks, looks);
  EXPECT_EQ(refused, !row.accepted);
  EXPECT_EQ(list.Count(), growth.line + (row.accepted ? 1 : 0));
  if (refused) {
    EXPECT_EQ(list.TextBytes(), text_bytes);
    EXPECT_EQ(list.Line(growth.line - 1), RoomLine(growth.line - 1));
  }
}

INSTANTIATE_TEST_SUITE_P(Headroom, TableGrowthTest,
                         testing::Values(GrowthCase{"AddressSpaceShortOfTheGrowth", -1, {}, false},
                                         GrowthCase{"AddressSpaceCoversTheGrowth", 0, {}, true},
                                         GrowthCase{
                                             "MemoryCoversTheLinesNotTheGrowth", {}, 0, true},
                                         GrowthCase{"MemoryShortOfTheLines", {}, -1, false}),
                         [](const auto& info) { return info.param.name; });

struct AffordsCase {
  std::string name;
  bool sorted;
  bool in_batch;       // the lines read, not yet sorted
  bool address_space;  // what limits; the other is plenty
  // Held back besides the reserve.
  std::uint64_t held_back;
  friend void PrintTo(const AffordsCase& row, std::ostream* out) { *out << row.name; }
};

class AffordsTest : public testing::TestWithParam<AffordsCase> {};

constexpr int kAffordsLines = 1000;
constexpr std::uint64_t kAffordsSortBytes = kSortBytesPerLine * kAffordsLines;

TEST_P(AffordsTest, CoversWhatTheHeadroomLeavesOverTheReserve) {
  const AffordsCase& row = GetParam();
  FakeHeadroom headroom;
  LineList list(nullptr, headroom.Callback());
  list.SetSorted(row.sorted);
  std::optional<LineList::Batch> batch(std::in_place, list);
  for (int i = 0; i < kAffordsLines; ++i) {
    list.Add(RoomLine(i));
  }
  if (!row.in_batch) {
    batch.reset();
  }
  constexpr std::uint64_t kBytes = 1000;
  if (row.address_space) {
    headroom.left.address_space = kReserveBytes + row.held_back + kBytes;
  } else {
    headroom.left.memory = kReserveBytes + kOwnFilesBytes + row.held_back + kBytes;
  }

  EXPECT_TRUE(list.Affords(kBytes));
  EXPECT_FALSE(list.Affords(kBytes + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, AffordsTest,
    testing::Values(AffordsCase{"MemoryLimits", false, false, false, 0},
                    AffordsCase{"AddressSpaceLimits", false, false, true, 0},
                    AffordsCase{"UnsortedReadHoldsNothingBack", false, true, false, 0},
                    AffordsCase{"SortedReadHoldsBackItsSort", true, true, false, kAffordsSortBytes},
                    AffordsCase{"SortedListAfterItsSort", true, false, true, 0}),
    [](const auto& info) { return info.param.name; });

// Below what is kept, nothing: not a wrapped-around plenty.
TEST(AffordsReserveTest, NothingWhileTheHeadroomIsUnderWhatIsKept) {
  FakeHeadroom headroom;
  LineList list(nullptr, headroom.Callback());
  for (const std::uint64_t memory :
       {std::uint64_t{0}, kOwnFilesBytes, kReserveBytes - 1, kReserveBytes + kOwnFilesBytes - 1}) {
    headroom.left.memory = memory;
    EXPECT_FALSE(list.Affords(0)) << memory;
  }
  headroom.left.memory = kReserveBytes + kOwnFilesBytes;
  EXPECT_TRUE(list.Affords(0));
  headroom.left = {};
  headroom.left.address_space = kReserveBytes - 1;
  EXPECT_FALSE(list.Affords(0));
  headroom.left.address_space = kReserveBytes;
  EXPECT_TRUE(list.Affords(0));
}

// A copy for the clipboard takes five bytes a byte of the lines' text (a line
// end each), and must fit the caller's text type; refused, it throws the
// table's text.
TEST(CheckRoomForCopyTest, TakesFiveBytesAByteAndTheCallersLimit) {
  FakeHeadroom headroom;
  LineList list(nullptr, headroom.Callback());
  list.Add("Room 01: A");  // 10 bytes and a line end
  constexpr std::uint64_t kCopyBytes = std::uint64_t{5} * 11;
  headroom.left.memory = kReserveBytes + kOwnFilesBytes + kCopyBytes;
  EXPECT_NO_THROW(list.CheckRoomForCopy(11));
  EXPECT_THROW(list.CheckRoomForCopy(10), marrowick::Error);
  headroom.left.memory -= 1;
  try {
    list.CheckRoomForCopy(11);
    ADD_FAILURE() << "a copy one byte short of room was taken";
  } catch (const marrowick::Error& error) {
    EXPECT_EQ(error.text(), "Not enough memory to copy the lines");
  }
}

}  // namespace
