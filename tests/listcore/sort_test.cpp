// The order of the list's lines, along every way of getting there: sorting a
// read, sorting in place, inserting one line at a time, switching sorted mode
// on. A plain stable sort with CompareLines is the oracle for all of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "list_support.h"
#include "listcore/line_list.h"
#include "listcore/line_order.h"
#include "listcore/line_sort.h"
#include "listcore/line_store.h"
#include "text/codepage.h"

namespace {

using listcore_test::AddAll;
using listcore_test::Lines;
using listcore_test::LinesOf;
using listcore_test::Plenty;
using listcore_test::RoomLine;
using listcore_test::SameLines;
using listcore_test::StableSorted;
using marrowick::LineList;
using marrowick::LineStore;
using Ids = std::vector<LineStore::Position>;

// The lines as each way into sorted order leaves them, named.
std::vector<std::pair<std::string, Lines>> SortedEachWay(const Lines& lines) {
  std::vector<std::pair<std::string, Lines>> sorted;
  const auto half = lines.begin() + static_cast<std::ptrdiff_t>(lines.size() / 2);
  {
    LineList list(nullptr, Plenty());
    list.SetSorted(true);
    {
      LineList::Batch batch(list);
      AddAll(list, lines);
    }
    sorted.emplace_back("read into a sorted list", LinesOf(list));
  }
  {
    LineList list(nullptr, Plenty());
    list.SetSorted(true);
    LineList::Batch batch(list);
    AddAll(list, lines);
    sorted.emplace_back("read into a sorted list, before the batch ends", LinesOf(list));
  }
  {
    LineList list(nullptr, Plenty());
    list.SetSorted(true);
    {
      LineList::Batch batch(list);
      AddAll(list, Lines(lines.begin(), half));
      (void)list.Line(0);  // sorts what is there, so the rest is merged in
      AddAll(list, Lines(half, lines.end()));
    }
    sorted.emplace_back("read in two goes", LinesOf(list));
  }
  {
    LineList list(nullptr, Plenty());
    {
      LineList::Batch batch(list);
      AddAll(list, lines);
    }
    list.SetSorted(true);
    sorted.emplace_back("read, then switched on", LinesOf(list));
    list.SetSorted(false);
    sorted.emplace_back("switched off again: lines stay", LinesOf(list));
  }
  {
    LineList list(nullptr, Plenty());
    LineList::Batch batch(list);
    AddAll(list, lines);
    list.SetSorted(true);
    sorted.emplace_back("switched on during a read", LinesOf(list));
  }
  {
    LineList list(nullptr, Plenty());
    list.SetSorted(true);
    AddAll(list, lines);
    sorted.emplace_back("added one at a time", LinesOf(list));
  }
  {
    // Sorted lines, then more appended after them: the sort starts from
    // lines no longer in the order they were added.
    LineList list(nullptr, Plenty());
    AddAll(list, Lines(lines.begin(), half));
    list.SetSorted(true);
    list.SetSorted(false);
    AddAll(list, Lines(half, lines.end()));
    list.SetSorted(true);
    sorted.emplace_back("switched on, off, more lines, on", LinesOf(list));
  }
  return sorted;
}

struct OrderCase {
  std::string name;
  Lines lines;
  Lines sorted;
  friend void PrintTo(const OrderCase& row, std::ostream* out) { *out << row.name; }
};

std::vector<OrderCase> OrderCases() {
  using namespace std::string_literals;
  return {
      {"CaseIgnoredThenBytesDecide", {"b", "B", "a", "A"}, {"A", "a", "B", "b"}},
      {"TiesBetweenCasesByBytes",
       {"room", "ROOM", "Room", "rOOM"},
       {"ROOM", "Room", "rOOM", "room"}},
      {"APrefixFirst", {"abc", "a", "AB", ""}, {"", "a", "AB", "abc"}},
      {"CaseIgnoredBeforeLaterBytes", {"ab", "AC", "Aa"}, {"Aa", "ab", "AC"}},
      {"LettersBeforeUnderscoreAsUpperCaseSorts", {"_x", "ax", "Zx"}, {"ax", "Zx", "_x"}},
      {"Room100BeforeRoom10",
       {"Room 10: x", "Room 100: y", "Room 09: z", "Room 11: w"},
       {"Room 09: z", "Room 100: y", "Room 10: x", "Room 11: w"}},
      // 0xE9/0xC9 e-acute, 0xFF/0x9F y-diaeresis, 0x9A/0x8A s-caron: each pair
      // folds alike; code page letters sort after ASCII by their upper-case byte.
      {"EightBitLettersFold",
       {"\xE9t\xE9", "\xC9T\xC9", "zoo", "\xC0", "\xFF", "\x9A", "\x8A"},
       {"zoo", "\x8A", "\x9A", "\xFF", "\xC0", "\xC9T\xC9", "\xE9t\xE9"}},
      {"NoUpperCaseInTheCodePageOwnByte", {"\xDF", "\xB5", "\xBF"}, {"\xB5", "\xBF", "\xDF"}},
      {"NulBytes", {"a\0b"s, "a", "a\0"s}, {"a", "a\0"s, "a\0b"s}},
      {"BytesAboveSevenBitAfterAscii", {"\x80", "\x7F", "\x01"}, {"\x01", "\x7F", "\x80"}},
  };
}

class SortedOrderTest : public testing::TestWithParam<OrderCase> {};

TEST_P(SortedOrderTest, EveryWayIntoSortedModeGivesTheOrder) {
  for (const auto& [way, lines] : SortedEachWay(GetParam().lines)) {
    EXPECT_TRUE(SameLines(lines, GetParam().sorted)) << way;
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, SortedOrderTest, testing::ValuesIn(OrderCases()),
                         [](const auto& info) { return info.param.name; });

// Line sets built to break a keyed sort: keys that all tie, lines ending
// exactly where a key does, NUL bytes that look like a line's end, case that
// only the last comparison sees.
struct LineSet {
  std::string name;
  Lines lines;
  friend void PrintTo(const LineSet& row, std::ostream* out) { *out << row.name; }
};

std::string RandomBytes(std::mt19937& random, std::string_view alphabet, int max_length) {
  std::string bytes(random() % static_cast<unsigned>(max_length + 1), '\0');
  for (char& c : bytes) {
    c = alphabet[random() % alphabet.size()];
  }
  return bytes;
}

// `text` with each ASCII letter in either case.
std::string AnyCase(std::mt19937& random, std::string text) {
  for (char& c : text) {
    if (random() % 2 != 0 && c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    }
  }
  return text;
}

Lines Shuffled(Lines lines, unsigned seed) {
  std::shuffle(lines.begin(), lines.end(), std::mt19937(seed));
  return lines;
}

const std::string kTricky("aAbB\xE9\xC9:0\0 ", 10);  // case pairs, NUL, ':' after '0'

Lines RoomLinesWithNulsAndCase() {
  std::mt19937 random(7);
  Lines lines;
  for (int i = 0; i < 3000; ++i) {
    // Some lines end inside the "Room " all the others share.
    lines.push_back((i % 100 == 0 ? "Ro" : "Room ") + RandomBytes(random, kTricky, 12));
  }
  return lines;
}

// Lines that share `shared` (in any case) after "Room ", then part. The line
// "Room " alone stops the start every line shares right there, so the first
// key of every other line is alike.
Lines SharedAfterRoom(const std::string& shared, unsigned seed) {
  std::mt19937 random(seed);
  Lines lines{"Room "};
  for (int i = 0; i < 3000; ++i) {
    lines.push_back("Room " + AnyCase(random, shared) + RandomBytes(random, kTricky, 20));
  }
  return Shuffled(lines, seed);
}

std::vector<LineSet> LineSets() {
  std::vector<LineSet> sets;
  sets.push_back({"RoomLinesWithNulsAndCase", RoomLinesWithNulsAndCase()});
  sets.push_back({"AlreadySorted", StableSorted(RoomLinesWithNulsAndCase())});
  {
    Lines reversed = StableSorted(RoomLinesWithNulsAndCase());
    std::reverse(reversed.begin(), reversed.end());
    sets.push_back({"Reversed", reversed});
  }
  {
    // Every case of one line, twice: every key ties, to the end.
    Lines lines;
    for (unsigned mask = 0; mask < 1024; ++mask) {
      std::string line = "ballrooms!";
      for (unsigned bit = 0; bit < 10; ++bit) {
        if ((mask >> bit & 1) != 0 && line[bit] != '!') {
          line[bit] = static_cast<char>(line[bit] - 'a' + 'A');
        }
      }
      lines.push_back(line);
      lines.push_back(line);
    }
    sets.push_back({"CaseVariantsOfOneLine", Shuffled(lines, 1)});
  }
  sets.push_back({"SharedEightBytes", SharedAfterRoom("ballroom", 2)});
  sets.push_back({"SharedSixteenBytes", SharedAfterRoom("ballroom hallway", 3)});
  {
    // Runs of NULs and of a letter ending before, at and after 8 and 16 bytes
    // past the shared start: a key pads a line's end with zeros.
    Lines lines;
    for (int length = 0; length <= 25; ++length) {
      for (const char fill : {'\0', 'a', 'A'}) {
        const std::string run(static_cast<std::size_t>(length), fill);
        lines.push_back("x" + run);
        lines.push_back("x" + run + "\x01");
        lines.push_back("x" + run + std::string(1, '\0') + "b");
        lines.push_back("X" + run);
      }
    }
    lines.push_back("");
    Lines twice = lines;
    twice.insert(twice.end(), lines.begin(), lines.end());
    sets.push_back({"LinesEndingAtKeyBoundaries", Shuffled(twice, 4)});
  }
  {
    // Short names after a start every line has byte for byte, and after one
    // they share only once folded: any case, copies, NULs, ending before, at
    // and after seven bytes past the start.
    std::mt19937 random(11);
    Lines lines;
    for (const std::string start : {"Room 7: ", "Room 12: "}) {
      for (int i = 0; i < 3000; ++i) {
        lines.push_back(start + AnyCase(random, RandomBytes(random, kTricky, 9)));
        lines.push_back(lines.back());
      }
    }
    sets.push_back({"ShortNamesAfterOneStart", Shuffled(lines, 12)});
    for (std::string& line : lines) {
      line = AnyCase(random, line.substr(0, 4)) + line.substr(4);
    }
    sets.push_back({"ShortNamesAfterStartsAlikeOnceFolded", Shuffled(lines, 13)});
  }
  {
    std::string every_byte;
    for (int b = 0; b < 256; ++b) {
      every_byte.push_back(static_cast<char>(b));
    }
    std::mt19937 random(5);
    Lines lines;
    for (const char b : every_byte) {
      lines.emplace_back(1, b);
      lines.push_back(std::string(1, b) + "Room");
      lines.push_back("Room " + std::string(1, b));
    }
    for (int i = 0; i < 2000; ++i) {
      lines.push_back(RandomBytes(random, every_byte, 20));
    }
    sets.push_back({"EveryByteValue", Shuffled(lines, 5)});
  }
  // A key holds more bytes the fewer byte values the store holds (lengths
  // included): up to 0x10, twelve; '?' ten; '@' and 'z' nine; 0xFF eight.
  // Lines alike for one, two and three keys' worth, then parting, ending
  // before, at and after each key's end.
  for (const auto& [name, highest] :
       std::vector<std::pair<std::string, int>>{{"BytesUpTo0x10", 0x10},
                                                {"BytesUpToQuestionMark", '?'},
                                                {"BytesUpToAt", '@'},
                                                {"BytesUpToLowerZ", 'z'},
                                                {"BytesUpTo0xFF", 0xFF}}) {
    std::mt19937 random(static_cast<unsigned>(highest));
    std::string alphabet;
    for (int b = std::max(0, highest - 5); b <= highest; ++b) {
      alphabet.push_back(static_cast<char>(b));
    }
    alphabet.push_back('\0');
    Lines lines{std::string(1, static_cast<char>(highest))};
    const int longest = std::min(highest, 40);
    for (int i = 0; i < 4000; ++i) {
      const std::string alike(static_cast<std::size_t>(random() % (longest + 1)),
                              alphabet[random() % 2]);
      std::string line = AnyCase(random, alike + RandomBytes(random, alphabet, 4));
      line.resize(std::min<std::size_t>(line.size(), static_cast<std::size_t>(longest)));
      lines.push_back(line);
    }
    sets.push_back({name, Shuffled(lines, 14)});
  }
  {
    Lines lines;
    for (int i = 0; i < 1000; ++i) {
      for (const char* line : {"Room 07: Kitchen", "ROOM 07: KITCHEN", "room 07: kitchen"}) {
        lines.emplace_back(line);
      }
    }
    sets.push_back({"ManyCopies", Shuffled(lines, 6)});
  }
  {
    // Enough lines that a sort shares them out between two threads: room
    // lines in any case, many of them copies, some with NULs.
    std::mt19937 random(9);
    Lines lines;
    for (int i = 0; i < 90'000; ++i) {
      lines.push_back(i % 10 == 0 ? "Room " + RandomBytes(random, kTricky, 12)
                                  : AnyCase(random, RoomLine(static_cast<int>(random() % 20'000))));
    }
    sets.push_back({"ManyLinesOnTwoThreads", lines});
  }
  {
    // Nearly all in one bucket of the first pass: one thread has the work.
    Lines lines(80'000, "Room 01: Hall");
    for (int i = 0; i < 80'000; i += 100) {
      lines[static_cast<std::size_t>(i)] = RoomLine(i);
      lines[static_cast<std::size_t>(i) + 1] = "ROOM 01: hall";
    }
    sets.push_back({"ManyLinesInOneBucket", Shuffled(lines, 10)});
  }
  {
    // As long as lines get, alike for 240 bytes: many keys deep.
    std::mt19937 random(8);
    const std::string head(240, 'h');
    Lines lines;
    for (int i = 0; i < 600; ++i) {
      std::string line = AnyCase(random, head) + RandomBytes(random, kTricky, 15);
      lines.push_back(line.substr(0, 200 + random() % 56));
    }
    sets.push_back({"LongLinesAlikeForLong", lines});
  }
  sets.push_back({"NoLines", {}});
  sets.push_back({"OneLine", {"Room 07: Kitchen"}});
  sets.push_back({"TwoLines", {"b", "a"}});
  sets.push_back({"EmptyLines", {"", "a", "", "A", ""}});
  return sets;
}

// (folded bytes, bytes): the order line_order.h describes, spelled out apart
// from CompareLines.
std::pair<std::string, std::string> OrderKey(const std::string& line) {
  std::string folded;
  for (const char c : line) {
    folded.push_back(
        static_cast<char>(marrowick::RoomCodePage().Fold(static_cast<std::uint8_t>(c))));
  }
  return {folded, line};
}

// Which ids differ first, and how.
testing::AssertionResult SameIds(const Ids& got, const Ids& want, const LineStore& store) {
  for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return testing::AssertionFailure()
             << "row " << i << ": id " << got[i] << " [" << listcore_test::Hex(store.Line(got[i]))
             << "], want id " << want[i] << " [" << listcore_test::Hex(store.Line(want[i])) << "]";
    }
  }
  if (got.size() != want.size()) {
    return testing::AssertionFailure() << got.size() << " ids, want " << want.size();
  }
  return testing::AssertionSuccess();
}

Ids StableSortedIds(Ids ids, const LineStore& store) {
  std::stable_sort(ids.begin(), ids.end(), [&](LineStore::Position a, LineStore::Position b) {
    return marrowick::CompareLines(store.Line(a), store.Line(b)) < 0;
  });
  return ids;
}

class SortPathsAgreeTest : public testing::TestWithParam<LineSet> {};

TEST_P(SortPathsAgreeTest, EveryPathSortsAsAStableSortWithCompareLines) {
  const Lines& lines = GetParam().lines;
  const Lines expected = StableSorted(lines);

  // The oracle's own comparison against the order's definition.
  Lines by_definition = lines;
  std::stable_sort(by_definition.begin(), by_definition.end(),
                   [](const auto& a, const auto& b) { return OrderKey(a) < OrderKey(b); });
  ASSERT_TRUE(SameLines(expected, by_definition));

  for (const auto& [way, sorted] : SortedEachWay(lines)) {
    EXPECT_TRUE(SameLines(sorted, expected)) << way;
  }

  // The sort itself, keyed and in place, on ids as the list hands them over:
  // which of two equal lines comes first shows in the ids.
  LineStore store;
  Ids ids;
  for (const auto& line : lines) {
    ids.push_back(store.Append(line));
  }
  const Ids expected_ids = StableSortedIds(ids, store);
  for (const bool scratch : {true, false}) {
    Ids sorted = ids;
    marrowick::SortLineIds(sorted.data(), sorted.data() + sorted.size(), store,
                           [scratch](std::uint64_t) { return scratch; }, {});
    EXPECT_TRUE(SameIds(sorted, expected_ids, store)) << (scratch ? "keyed" : "in place");
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, SortPathsAgreeTest, testing::ValuesIn(LineSets()),
                         [](const auto& info) { return info.param.name; });

// A sort shared out among threads, on every number of them and with helpers
// that can't be started or start late, gives what a plain stable sort gives:
// the buckets the threads sort, the order of equal lines across the threads'
// shares, and the work of a helper that never ran all show in the ids. Each
// helper is started once for the whole sort, not for each of its passes:
// under Wine a start costs more than a pass.
struct ThreadCase {
  std::string name;
  unsigned most;
  // Which calls to start a thread fail, counted from 0 over the whole sort:
  // every `fail_every`th from `fail_from`, or none when 0.
  unsigned fail_every;
  unsigned fail_from;
  unsigned threads;  // the most that ran at once
  // How long each helper waits before it runs, as a start on a busy system
  // (or under Wine) may.
  std::chrono::milliseconds late{0};
  // How long each start takes the sorting thread; with it, the sort's own
  // limit on the time spent starting helpers, which the other rows lift.
  std::chrono::milliseconds slow{0};
  friend void PrintTo(const ThreadCase& row, std::ostream* out) { *out << row.name; }
};

class SortThreadsTest : public testing::TestWithParam<ThreadCase> {};

// Enough lines for sixteen threads to take a share each.
constexpr int kSharedSort = 300'000;

std::vector<std::pair<std::string, Lines>> SharedLineSets() {
  std::mt19937 random(21);
  std::vector<std::pair<std::string, Lines>> sets;
  sets.reserve(3);
  Lines rooms;
  for (int i = 0; i < kSharedSort; ++i) {
    // Copies in every case (equal lines in many shares), a few with NULs.
    rooms.push_back(i % 50 == 0 ? "Room " + RandomBytes(random, kTricky, 12)
                                : AnyCase(random, RoomLine(static_cast<int>(random() % 40'000))));
  }
  sets.emplace_back("room lines", rooms);
  sets.emplace_back("room lines sorted", StableSorted(rooms));
  // Lines alike for their first key bytes: the buckets' first bits all tie.
  Lines alike;
  for (int i = 0; i < kSharedSort; ++i) {
    alike.push_back("Room 07: Kitchen" + AnyCase(random, RandomBytes(random, "ab", 3)));
  }
  sets.emplace_back("lines alike but for their ends", alike);
  return sets;
}

TEST_P(SortThreadsTest, SortsAsAStableSortWithCompareLines) {
  const ThreadCase& row = GetParam();
  for (const auto& [name, lines] : SharedLineSets()) {
    LineStore store;
    Ids ids;
    for (const auto& line : lines) {
      ids.push_back(store.Append(line));
    }
    const Ids expected = StableSortedIds(ids, store);
    unsigned starts = 0;
    marrowick::SortThreads threads{
        row.most,
        [&](std::function<void()> work) {
          std::this_thread::sleep_for(row.slow);
          const unsigned call = starts++;
          if (row.fail_every != 0 && call >= row.fail_from &&
              (call - row.fail_from) % row.fail_every == 0) {
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                    "thread");
          }
          return std::thread([late = row.late, work = std::move(work)] {
            std::this_thread::sleep_for(late);
            work();
          });
        },
        row.slow.count() != 0 ? marrowick::SortThreads{}.start_per_line
                              : std::chrono::nanoseconds::max()};
    int pulses = 0;
    int elsewhere = 0;
    const std::thread::id sorting = std::this_thread::get_id();
    marrowick::SortLineIds(
        ids.data(), ids.data() + ids.size(), store, [](std::uint64_t) { return true; },
        [&] {
          ++pulses;
          elsewhere += std::this_thread::get_id() != sorting ? 1 : 0;
        },
        false, threads);
    EXPECT_TRUE(SameIds(ids, expected, store)) << name;
    EXPECT_EQ(marrowick::LastSortThreads(), row.threads) << name;
    EXPECT_LE(starts, row.most - 1) << name << ": helpers started more than once";
    EXPECT_GT(pulses, 0) << name;
    EXPECT_EQ(elsewhere, 0) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Threads, SortThreadsTest,
    testing::Values(
        ThreadCase{"One", 1, 0, 0, 1}, ThreadCase{"Two", 2, 0, 0, 2},
        ThreadCase{"Three", 3, 0, 0, 3}, ThreadCase{"Sixteen", 16, 0, 0, 16},
        // Seven helpers to start: the third fails.
        ThreadCase{"OneHelperNeverStarts", 8, 7, 2, 7},
        ThreadCase{"OnlyTheFirstHelperStarts", 4, 1, 1, 2},
        ThreadCase{"NoHelperStarts", 8, 1, 0, 1},
        // Later than a whole pass: the caller has taken their tasks.
        ThreadCase{"HelpersStartLate", 4, 0, 0, 4, std::chrono::milliseconds(30)},
        ThreadCase{"HelpersStartLateAndOneNever", 4, 3, 1, 3, std::chrono::milliseconds(30)},
        // Each start takes longer than the sort allows for them all: the first only.
        ThreadCase{"SlowStartsStopAfterTheFirst", 8, 0, 0, 2, {}, std::chrono::milliseconds(5)}),
    [](const auto& info) { return info.param.name; });

constexpr int kLargeSort = 200'000;

// The pulse keeps a window answering through a sort of many lines: now and
// then, on either path, and always on the thread that sorts (the window's),
// though a big sort shares its work with a helper; not for every line, which
// would make the sort crawl.
class SortPulseTest : public testing::TestWithParam<bool> {};

TEST_P(SortPulseTest, PulsesNowAndThenThroughALargeSort) {
  LineStore store;
  Ids ids;
  for (int i = 0; i < kLargeSort; ++i) {
    ids.push_back(store.Append(RoomLine(i)));
  }
  int pulses = 0;
  int elsewhere = 0;
  const std::thread::id sorting = std::this_thread::get_id();

  marrowick::SortLineIds(
      ids.data(), ids.data() + ids.size(), store, [](std::uint64_t) { return GetParam(); },
      [&] {
        ++pulses;
        elsewhere += std::this_thread::get_id() != sorting ? 1 : 0;
      });

  // Every pass over the lines pulses at least once every 20,000 of them, and
  // no sort gets by with fewer than one pass.
  EXPECT_GE(pulses, kLargeSort / 20'000);
  EXPECT_LE(pulses, kLargeSort / 100);
  EXPECT_EQ(elsewhere, 0);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [&](auto a, auto b) {
    return marrowick::CompareLines(store.Line(a), store.Line(b)) < 0;
  }));
}

INSTANTIATE_TEST_SUITE_P(Scratch, SortPulseTest, testing::Bool(),
                         [](const auto& info) { return info.param ? "Keyed" : "InPlace"; });

// The longest time between two pulses of a sort, by the kind of lines it
// sorts: each kind takes its own branch of the sort, and a branch that forgot
// to pulse holds the window up for as long as it runs. Each set is big
// enough that such a branch shows: it then takes a large share of the sort.
constexpr auto kPulseGapGoal = std::chrono::milliseconds(20);

struct GapCase {
  std::string name;
  int lines;
  std::function<std::string(std::mt19937& random, int i)> line;
  friend void PrintTo(const GapCase& row, std::ostream* out) { *out << row.name; }
};

std::string Letters(std::mt19937& random, int length) {
  std::string letters(static_cast<std::size_t>(length), 'a');
  for (char& c : letters) {
    c = static_cast<char>('a' + random() % 26);
  }
  return letters;
}

// Lines alike for `keys` keys' width after a varying first letter (a key
// holds at most nine plain letters), then random letters.
std::function<std::string(std::mt19937&, int)> AlikeFor(int keys) {
  return [keys](std::mt19937& random, int) {
    return std::string(1, static_cast<char>('a' + random() % 4)) +
           std::string(static_cast<std::size_t>(9 * keys), 'm') + Letters(random, 6);
  };
}

std::vector<GapCase> GapCases() {
  using namespace std::string_literals;
  return {
      // A zeroed or sparse file: one line over and over.
      {"AllAlike", 8 << 20,
       [](std::mt19937&, int) { return "Room 00: \xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"s; }},
      {"AlikeButForCase", 1 << 20,
       [](std::mt19937& random, int) { return AnyCase(random, "Room 12: hallways"); }},
      {"AlikeForOneKey", 1 << 20, AlikeFor(1)},
      {"AlikeForTwoKeys", 1 << 20, AlikeFor(2)},
      {"AlikeForThreeKeys", 1 << 20, AlikeFor(3)},
      {"RandomNames", 1 << 20,
       [](std::mt19937& random, int i) {
         return RoomLine(static_cast<int>(random() % 1000003) + i % 7);
       }},
      {"Nuls", 1 << 20,
       [](std::mt19937& random, int) {
         return "Room 07: "s + RandomBytes(random, std::string_view("a\0A\0", 4), 9);
       }},
  };
}

class SortPulseGapTest : public testing::TestWithParam<GapCase> {};

TEST_P(SortPulseGapTest, NoLongWaitBetweenPulses) {
  std::mt19937 random(11);
  LineStore store;
  Ids unsorted;
  for (int i = 0; i < GetParam().lines; ++i) {
    unsorted.push_back(store.Append(GetParam().line(random, i)));
  }
  using Clock = std::chrono::steady_clock;
  const auto ms = [](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
  };
  // A gap the sort makes comes back every time; one the machine makes (this
  // thread preempted by a busy neighbour) seldom twice: so the best of three
  // sorts must keep to the goal.
  constexpr int kTries = 3;
  std::string waits;
  bool kept = false;
  for (int attempt = 0; attempt < kTries && !kept; ++attempt) {
    Ids ids = unsorted;
    const Clock::time_point start = Clock::now();
    Clock::time_point last = start;
    Clock::duration longest{};
    marrowick::SortLineIds(
        ids.data(), ids.data() + ids.size(), store, [](std::uint64_t) { return true; },
        [&] {
          const Clock::time_point now = Clock::now();
          longest = std::max(longest, now - last);
          last = now;
        });
    const Clock::time_point end = Clock::now();
    longest = std::max(longest, end - last);
    ASSERT_TRUE(std::is_sorted(ids.begin(), ids.end(), [&](auto a, auto b) {
      const int order = marrowick::CompareLines(store.Line(a), store.Line(b));
      return order != 0 ? order < 0 : a < b;
    }));
    // The goal, or an eighth of the sort on a machine too slow (or too
    // instrumented) to sort these lines in eight times the goal.
    const auto allowed = std::max<Clock::duration>(kPulseGapGoal, (end - start) / 8);
    kept = longest <= allowed;
    waits += " " + std::to_string(ms(longest)) + " ms of " + std::to_string(ms(allowed)) +
             " allowed (sort " + std::to_string(ms(end - start)) + " ms);";
  }
  EXPECT_TRUE(kept) << "longest wait in each sort:" << waits;
}

INSTANTIATE_TEST_SUITE_P(Kinds, SortPulseGapTest, testing::ValuesIn(GapCases()),
                         [](const auto& info) { return info.param.name; });

struct PulseCase {
  std::string name;
  int lines;
  // The sort's scratch fails, so it sorts in place. Only a scratch small
  // enough to come from operator new can be made to fail.
  bool scratch_fails;
  friend void PrintTo(const PulseCase& row, std::ostream* out) { *out << row.name; }
};

class ListPulseTest : public testing::TestWithParam<PulseCase> {};

// Whoever waits on a read's sort may read the lines from the pulse, in no
// particular order; the view has been told of none of them yet.
TEST_P(ListPulseTest, LinesCanBeReadDuringThePulse) {
  const PulseCase& row = GetParam();
  if (row.scratch_fails && !listcore_test::kInjectsAllocationFailures) {
    GTEST_SKIP() << "allocation failures are injected through operator new";
  }
  Lines lines;
  for (int i = 0; i < row.lines; ++i) {
    lines.push_back(RoomLine(i));
  }
  const std::unordered_set<std::string_view> known(lines.begin(), lines.end());
  LineList list(nullptr, Plenty());
  list.SetSorted(true);
  int pulses = 0;
  int miscounted = 0;
  int unknown = 0;
  const int step = row.lines / 2000 + 1;
  list.SetPulse([&] {
    ++pulses;
    miscounted += list.Count() != row.lines || list.Shown() != 0 ? 1 : 0;
    for (int r = 0; r < row.lines; r += step) {
      unknown += known.contains(list.Line(r)) ? 0 : 1;
    }
  });

  {
    LineList::Batch batch(list);
    AddAll(list, lines);
    if (row.scratch_fails) {
      listcore_test::FailAllocation(1);
    }
  }

  if (row.scratch_fails) {
    ASSERT_TRUE(listcore_test::AllocationFailed());
  }
  EXPECT_GT(pulses, 0);
  EXPECT_EQ(miscounted, 0);
  EXPECT_EQ(unknown, 0) << "row reads during " << pulses << " pulses";
  EXPECT_EQ(list.Shown(), row.lines);
  EXPECT_TRUE(SameLines(LinesOf(list), StableSorted(lines)));
}

INSTANTIATE_TEST_SUITE_P(Sorts, ListPulseTest,
                         testing::Values(PulseCase{"Keyed", kLargeSort, false},
                                         PulseCase{"InPlace", 5000, true}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
