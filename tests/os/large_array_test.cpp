// LargeArray and the blocks under it: small blocks double, mapped ones grow by
// an eighth in whole pages, in small pages only (on Windows in whole 64 KiB
// units, in place while their reservation lasts); GrowthBytes says what
// Reserve takes, values survive every move, and a table too large is refused
// with the table as it was.
#include "os/large_array.h"

#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <ostream>
#include <sstream>
#include <string>

namespace {

using marrowick::BlockBytes;
using marrowick::GrownBytes;
using marrowick::kLargeFrom;
using marrowick::LargeArray;

constexpr std::size_t kKiB = 1024;
constexpr std::size_t kMiB = kKiB * kKiB;
#if defined(_WIN32)
// The unit address space is reserved in.
constexpr std::size_t kGranule = 64 * kKiB;
#endif
constexpr std::size_t kMaxSize = std::numeric_limits<std::size_t>::max();

struct Growth {
  std::string name;
  std::size_t held;    // what the table holds, a block's size
  std::size_t needed;  // what it must hold
  std::size_t grown;   // GrownBytes
  std::size_t block;   // what the grown block holds
  // Names the row in test listings.
  friend void PrintTo(const Growth& row, std::ostream* out) { *out << row.name; }
};

class GrowthTest : public testing::TestWithParam<Growth> {};

TEST_P(GrowthTest, GrowsByTheRuleAndReserveTakesWhatGrowthBytesSaid) {
  const Growth& row = GetParam();
  EXPECT_EQ(GrownBytes(row.held, row.needed), row.grown);
  EXPECT_EQ(BlockBytes(row.grown), row.block);

  // One byte a value, so counts are bytes; from empty, Reserve asks for just
  // what it is given.
  LargeArray<char> table;
  table.Reserve(row.held);
  ASSERT_EQ(table.AllocatedBytes(), row.held);
  const std::size_t promised = table.GrowthBytes(row.needed);
  table.Reserve(row.needed);
  EXPECT_EQ(table.AllocatedBytes(), row.block);
  EXPECT_EQ(promised, row.block - row.held);
  EXPECT_EQ(table.capacity(), row.block);
}

#if defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(
    Blocks, GrowthTest,
    testing::Values(Growth{"FirstBlockIs64Bytes", 0, 1, 64, 64},
                    Growth{"SmallBlockDoubles", 64, 65, 128, 128},
                    Growth{"MoreThanDoublingWhenNeeded", 64, 1000, 1000, 1000},
                    // Doubling would be almost two units, the second barely touched.
                    Growth{"LastSmallBlockStopsAtOneUnit", kLargeFrom - 1, kLargeFrom, kGranule,
                           kGranule},
                    // An eighth more would be 72 KiB.
                    Growth{"MappedBlockGrowsByAtLeastAUnit", kGranule, kGranule + 1, 2 * kGranule,
                           2 * kGranule},
                    Growth{"AnEighthRoundedDownToWholeUnits", 33 * kGranule, 33 * kGranule + 1,
                           37 * kGranule, 37 * kGranule},
                    Growth{"MoreThanAnEighthWhenNeeded", kMiB, 1536 * kKiB + 1, 1536 * kKiB + 1,
                           1536 * kKiB + kGranule},
                    Growth{"LargeBlockGrowsByAnEighth", 100 * kMiB, 100 * kMiB + 1,
                           112 * kMiB + 512 * kKiB, 112 * kMiB + 512 * kKiB}),
    [](const auto& info) { return info.param.name; });
#else
INSTANTIATE_TEST_SUITE_P(
    Blocks, GrowthTest,
    testing::Values(
        Growth{"FirstBlockIs64Bytes", 0, 1, 64, 64}, Growth{"SmallBlockDoubles", 64, 65, 128, 128},
        Growth{"MoreThanDoublingWhenNeeded", 64, 1000, 1000, 1000},
        // The last copied block doubles, rounded down to whole pages: the block
        // it is copied to is mapped.
        Growth{"LastSmallBlockDoublesIntoWholePages", kLargeFrom - 1, kLargeFrom,
               2 * kLargeFrom - 4 * kKiB, 2 * kLargeFrom - 4 * kKiB},
        Growth{"MappedBlockGrowsByAnEighth", kLargeFrom, kLargeFrom + 1, 72 * kKiB, 72 * kKiB},
        Growth{"AnEighthRoundedDownToWholePages", 72 * kKiB, 72 * kKiB + 1, 80 * kKiB, 80 * kKiB},
        Growth{"MoreThanAnEighthWhenNeeded", kMiB, 1536 * kKiB + 1, 1536 * kKiB + 1, 1540 * kKiB},
        // No stop at 2 MiB, nor a step of 2 MiB past it.
        Growth{"PastTwoMiBByAnEighth", 1920 * kKiB, 1920 * kKiB + 1, 2160 * kKiB, 2160 * kKiB},
        Growth{"LargeBlockGrowsByAnEighth", 100 * kMiB, 100 * kMiB + 1, 112 * kMiB + 512 * kKiB,
               112 * kMiB + 512 * kKiB}),
    [](const auto& info) { return info.param.name; });
#endif

struct Block {
  std::string name;
  std::size_t bytes;
  std::size_t held;  // BlockBytes
  // Names the row in test listings.
  friend void PrintTo(const Block& row, std::ostream* out) { *out << row.name; }
};

class BlockTest : public testing::TestWithParam<Block> {};

TEST_P(BlockTest, HoldsWholePagesOnceMapped) {
  EXPECT_EQ(BlockBytes(GetParam().bytes), GetParam().held);
}

#if defined(_WIN32)
INSTANTIATE_TEST_SUITE_P(
    Sizes, BlockTest,
    testing::Values(Block{"SmallAsAskedFor", kLargeFrom - 1, kLargeFrom - 1},
                    Block{"MappedInWholeUnits", kLargeFrom + 1, kLargeFrom + kGranule},
                    Block{"WholeUnitsAsTheyAre", 3 * kGranule, 3 * kGranule},
                    Block{"LargeInWholeUnits", 100 * kMiB + 1, 100 * kMiB + kGranule}),
    [](const auto& info) { return info.param.name; });
#else
INSTANTIATE_TEST_SUITE_P(
    Sizes, BlockTest,
    testing::Values(Block{"SmallAsAskedFor", kLargeFrom - 1, kLargeFrom - 1},
                    Block{"MappedInWholePages", kLargeFrom + 1, kLargeFrom + 4 * kKiB},
                    Block{"WholePagesAsTheyAre", kLargeFrom, kLargeFrom},
                    Block{"PastTwoMiBInWholePages", 2 * kMiB + 1, 2 * kMiB + 4 * kKiB},
                    Block{"LargeInWholePages", 100 * kMiB + 1, 100 * kMiB + 4 * kKiB}),
    [](const auto& info) { return info.param.name; });
#endif

// 12 bytes: a block's last bytes may hold part of one more, which must not
// count as room.
struct Entry {
  std::uint32_t index;
  std::uint32_t mixed;
  std::uint32_t inverse;
  bool operator==(const Entry&) const = default;
};
static_assert(sizeof(Entry) == 12);

Entry EntryFor(std::size_t i) {
  const auto index = static_cast<std::uint32_t>(i);
  return {index, index * 2654435761u, ~index};
}

// The first value that isn't the one put there; size() when none.
std::size_t FirstWrong(const LargeArray<Entry>& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (!(table[i] == EntryFor(i))) {
      return i;
    }
  }
  return table.size();
}

// From empty to 8 MiB a few values at a time, as a list is filled: through
// the copies of small blocks, the copy to the first mapped one, and the moves
// of mapped ones (on Windows: in place, and copied once the reservation is
// used up).
TEST(LargeArrayTest, ValuesSurviveEveryGrowthAndGrowthBytesSaysWhatItTakes) {
  LargeArray<Entry> table;
  int copied_to_mapped = 0;
#if defined(_WIN32)
  int grown_in_place = 0;
  int moved = 0;
#else
  int moved = 0;
#endif
  std::size_t batch = 0;
  while (table.AllocatedBytes() < 8 * kMiB) {
    batch = batch % 7 + 1;
    const std::size_t count = table.size() + batch;
    const std::size_t held = table.AllocatedBytes();
    [[maybe_unused]] const Entry* const before = table.data();
    const std::size_t promised = table.GrowthBytes(count);
    table.Reserve(count);
    ASSERT_EQ(table.AllocatedBytes() - held, promised) << "from " << held << " bytes";
    if (table.AllocatedBytes() != held) {
      ASSERT_EQ(table.capacity(), table.AllocatedBytes() / sizeof(Entry));
      ASSERT_EQ(FirstWrong(table), table.size()) << "from " << held << " bytes";
      copied_to_mapped += held < kLargeFrom && table.AllocatedBytes() >= kLargeFrom;
#if defined(_WIN32)
      if (table.AllocatedBytes() >= kLargeFrom) {
        // The block starts its own reservation.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(table.data()) % kGranule, 0u);
      }
      grown_in_place += held >= kLargeFrom && table.data() == before;
      moved += held >= kLargeFrom && table.data() != before;
#else
      moved += held >= kLargeFrom;
#endif
    }
    ASSERT_GE(table.capacity(), count);
    Entry* const at = table.Extend(batch);
    ASSERT_EQ(at, table.data() + count - batch);
    for (std::size_t i = 0; i < batch; ++i) {
      at[i] = EntryFor(count - batch + i);
    }
  }
  EXPECT_EQ(FirstWrong(table), table.size());
  // Every kind of growth was taken.
  EXPECT_EQ(copied_to_mapped, 1);
#if defined(_WIN32)
  // Most growth in place: a copy only each time the table passes four times
  // (twice, on 32-bit) the size it was last copied at.
  EXPECT_GT(grown_in_place, 4 * moved);
  EXPECT_GT(moved, 0);
  EXPECT_LE(moved, sizeof(void*) >= 8 ? 4 : 8);
#else
  EXPECT_GT(moved, 0);
#endif
}

#if defined(_WIN32)
// Whether the page holding `byte` is in use at all, committed or reserved.
bool Mapped(const char* byte) {
  MEMORY_BASIC_INFORMATION region{};
  return ::VirtualQuery(byte, &region, sizeof region) == sizeof region && region.State != MEM_FREE;
}
#else
// Whether the page holding `byte` is mapped: mincore refuses pages that
// aren't.
bool Mapped(const char* byte) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const char* start = byte - (reinterpret_cast<std::uintptr_t>(byte) & (page - 1));
  unsigned char resident = 0;
  return ::mincore(const_cast<char*>(start), 1, &resident) == 0;
}
#endif

#if defined(_WIN32)
// Once its own reservation is filled, a block must not grow into the
// addresses after it when they are reserved for something else: it moves.
TEST(LargeArrayTest, GrowsElsewhereWhenTheAddressesAfterItAreAnothers) {
  LargeArray<char> table;
  table.Reserve(kGranule);
  char* const block = table.data();
  // Grown in place to the end of its reservation, found by asking.
  MEMORY_BASIC_INFORMATION region{};
  ASSERT_EQ(::VirtualQuery(block + kGranule, &region, sizeof region), sizeof region);
  const std::size_t reserved = kGranule + region.RegionSize;
  table.Reserve(reserved);
  ASSERT_EQ(table.data(), block);
  ASSERT_EQ(table.AllocatedBytes(), reserved);
  std::memset(table.Extend(reserved), 'x', reserved);
  void* const other = ::VirtualAlloc(block + reserved, kMiB, MEM_RESERVE, PAGE_NOACCESS);
  if (other == nullptr) {
    GTEST_SKIP() << "the addresses after the block are in use already";
  }

  table.Reserve(reserved + 1);
  EXPECT_NE(table.data(), block);
  EXPECT_EQ(std::count(table.begin(), table.end(), 'x'), static_cast<std::ptrdiff_t>(reserved));
  ASSERT_EQ(::VirtualQuery(other, &region, sizeof region), sizeof region);
  EXPECT_EQ(region.State, static_cast<DWORD>(MEM_RESERVE)) << "the other reservation was taken";
  ::VirtualFree(other, 0, MEM_RELEASE);
}
#endif

#if !defined(_WIN32)
// The kernel's flags for the mapping holding `address` ("hg": huge pages
// asked for, "nh": refused), from /proc/self/smaps.
std::string VmFlagsOf(const void* address) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    char dash = 0;
    std::istringstream fields(line);
    if (fields >> std::hex >> start >> dash >> end && dash == '-') {
      inside = start <= at && at < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      return line;
    }
  }
  return {};
}

bool HasFlag(const std::string& flags, const std::string& flag) {
  return (flags + " ").find(" " + flag + " ") != std::string::npos;
}

// Every mapped block refuses huge pages, through every growth, in place and
// moved, whether or not the system would give them to every mapping.
TEST(LargeArrayTest, TakesSmallPagesOnlyAsItGrows) {
  LargeArray<Entry> table;
  int growths = 0;
  while (table.AllocatedBytes() < 16 * kMiB) {
    const std::size_t held = table.AllocatedBytes();
    table.Reserve(table.size() + 1);
    table.PushBack(EntryFor(table.size()));
    if (table.AllocatedBytes() == held || table.AllocatedBytes() < kLargeFrom) {
      continue;
    }
    ++growths;
    const std::string flags = VmFlagsOf(table.data());
    ASSERT_TRUE(HasFlag(flags, "nh")) << flags << " at " << table.AllocatedBytes();
    ASSERT_FALSE(HasFlag(flags, "hg")) << flags << " at " << table.AllocatedBytes();
  }
  EXPECT_GT(growths, 4);
  EXPECT_EQ(FirstWrong(table), table.size());
}
#endif

TEST(LargeArrayTest, ReleaseGivesTheBlockBackAndStartsAfresh) {
  for (const std::size_t bytes : {std::size_t{100}, kLargeFrom, 4 * kMiB}) {
    SCOPED_TRACE(bytes);
    LargeArray<char> table;
    table.Reserve(bytes);
    ASSERT_GE(table.capacity(), bytes);
    std::memset(table.Extend(bytes), 'x', bytes);
    const char* const block = table.data();
    const std::size_t held = table.AllocatedBytes();
    const bool mapped = held >= kLargeFrom;
    if (mapped) {
      ASSERT_TRUE(Mapped(block + held - 1));
    }

    table.Release();
    if (mapped) {
      // All of it: the first and the last page.
      EXPECT_FALSE(Mapped(block));
      EXPECT_FALSE(Mapped(block + held - 1));
    }
    EXPECT_EQ(table.data(), nullptr);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.capacity(), 0u);
    EXPECT_EQ(table.AllocatedBytes(), 0u);

    table.Reserve(1);
    EXPECT_EQ(table.AllocatedBytes(), 64u);
  }
}

using Value = std::uint64_t;

// The most Reserve takes at all, half the address space: more than a 64-bit
// system can map.
constexpr std::size_t kLargestCount = kMaxSize / 2 / sizeof(Value);
// A count whose bytes wrap around to a few: (kMaxSize / 8 + 2) * 8 is 8.
constexpr std::size_t kWrappingCount = kMaxSize / sizeof(Value) + 2;

struct TooLarge {
  std::string name;
  std::size_t values;  // in the table beforehand
  std::size_t count;   // asked for
  // Names the row in test listings.
  friend void PrintTo(const TooLarge& row, std::ostream* out) { *out << row.name; }
};

class TooLargeTest : public testing::TestWithParam<TooLarge> {};

bool Intact(const LargeArray<Value>& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i] != i * 3 + 1) {
      return false;
    }
  }
  return true;
}

TEST_P(TooLargeTest, IsRefusedWithTheTableAsItWas) {
  const TooLarge& row = GetParam();
  LargeArray<Value> table;
  table.Reserve(row.values);
  ASSERT_GE(table.capacity(), row.values);
  Value* const at = table.Extend(row.values);
  for (std::size_t i = 0; i < row.values; ++i) {
    at[i] = i * 3 + 1;
  }
  const Value* const data = table.data();
  const std::size_t capacity = table.capacity();
  const std::size_t held = table.AllocatedBytes();

  // More than any headroom, so that a caller that asks first refuses too.
  EXPECT_GT(table.GrowthBytes(row.count), kMaxSize / 4);
  EXPECT_THROW(table.Reserve(row.count), std::bad_alloc);
  EXPECT_EQ(table.data(), data);
  EXPECT_EQ(table.size(), row.values);
  EXPECT_EQ(table.capacity(), capacity);
  EXPECT_EQ(table.AllocatedBytes(), held);
  EXPECT_TRUE(Intact(table));

  // The block is still the table's own: it grows on.
  table.Reserve(capacity + 1);
  EXPECT_GT(table.capacity(), capacity);
  EXPECT_TRUE(Intact(table));
}

INSTANTIATE_TEST_SUITE_P(
    Counts, TooLargeTest,
    testing::Values(TooLarge{"LargestCountFromSmallTable", 5, kLargestCount},
                    TooLarge{"LargestCountFromMappedTable", kMiB, kLargestCount},
                    TooLarge{"WrappingCountFromSmallTable", 5, kWrappingCount},
                    TooLarge{"WrappingCountFromMappedTable", kMiB, kWrappingCount}),
    [](const auto& info) { return info.param.name; });

TEST(ResizeBlockTest, RefusesASizeNoBlockCanHave) {
  // Rounded up to whole pages, this wraps around to nothing.
  const std::size_t bytes = kMaxSize - 1;
  void* const block = marrowick::ResizeBlock(nullptr, 0, 0, bytes);
  EXPECT_EQ(block, nullptr);
  marrowick::FreeBlock(block, BlockBytes(bytes));
}

}  // namespace
