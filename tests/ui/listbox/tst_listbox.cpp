#include <sys/resource.h>
#include <unistd.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QKeyEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "fake_system.h"
#include "text/messages.h"
#include "ui/listbox/line_model.h"
#include "ui/listbox/line_order.h"
#include "ui/listbox/listbox.h"
#include "ui/listbox/memory_room.h"

#if defined(__SANITIZE_ADDRESS__)
#define LISTBOX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LISTBOX_ASAN 1
#endif
#endif

// Allocation failure on demand: the n-th allocation after arming throws. The
// address sanitizer brings its own allocation functions, so not with it.
namespace {
long allocations_until_failure = 0;  // 0: never fail
}  // namespace

#if !defined(LISTBOX_ASAN)
void* operator new(std::size_t size) {
  if (allocations_until_failure > 0 && --allocations_until_failure == 0) {
    throw std::bad_alloc();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
#endif

namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const ListBox& box) {
  Lines lines;
  for (int row = 0; row < box.Count(); ++row) {
    lines.emplace_back(box.Line(row));
  }
  return lines;
}

void AddAll(ListBox& box, const Lines& lines) {
  for (const auto& line : lines) {
    box.Add(line);
  }
}

QString Dump(const Lines& lines) {
  QStringList shown;
  for (const auto& line : lines) {
    shown << QString::fromLatin1(QByteArray::fromStdString(line).toHex(' '));
  }
  return shown.join(" | ");
}

#define COMPARE_LINES(actual, expected)                                                   \
  do {                                                                                    \
    const Lines& actual_lines = (actual);                                                 \
    const Lines& expected_lines = (expected);                                             \
    QVERIFY2(actual_lines == expected_lines,                                              \
             qPrintable("got " + Dump(actual_lines) + "\nwant " + Dump(expected_lines))); \
  } while (false)

bool ThrowsRefusal(ListBox& box, const std::string& line) {
  try {
    box.Add(line);
  } catch (const marrowick::Error& error) {
    return std::string(error.what()) == "Unable to insert a line";
  }
  return false;
}

}  // namespace

Q_DECLARE_METATYPE(Lines)
Q_DECLARE_METATYPE(std::string)

class ListBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void addAndClear();
  void sortedOrder_data();
  void sortedOrder();
  void sortPathsAgree();
  void addToSortedAfterEqualLines();
  void batchShowsLinesAtOnce();
  void batchSortWaitsForModalBox_data();
  void batchSortWaitsForModalBox();
  void refusalAtCapacity_data();
  void refusalAtCapacity();
  void refusalWhenMemoryRunsOut_data();
  void refusalWhenMemoryRunsOut();
  void refusalUnderAddressSpaceLimit();
  void refusalWhenRoomRunsOut_data();
  void refusalWhenRoomRunsOut();
  void bytesPerLine();
  void displayText_data();
  void displayText();
  void typeAhead_data();
  void typeAhead();
  void typeAheadScrollsToLine();
  void rowHeight();
  void scrollBarOnlyWhenRowsOverflow_data();
  void scrollBarOnlyWhenRowsOverflow();
  void keysAndClicks_data();
  void keysAndClicks();
};

void ListBoxTest::addAndClear() {
  ListBox box;
  box.Add("Room 02: b");
  box.Add("Room 01: a");
  QCOMPARE(box.model()->rowCount(), 2);  // a plain Add shows at once
  COMPARE_LINES(LinesOf(box), (Lines{"Room 02: b", "Room 01: a"}));

  box.resize(200, 100);
  box.show();
  box.setCurrentIndex(box.model()->index(1, 0));
  box.SetSorted(true);
  box.Clear();
  QCOMPARE(box.Count(), 0);
  QCOMPARE(box.model()->rowCount(), 0);
  QVERIFY(box.selectionModel()->selectedIndexes().isEmpty());
  QVERIFY(box.Sorted());  // the mode outlives the lines

  box.Add("b");
  box.Add("a");
  COMPARE_LINES(LinesOf(box), (Lines{"a", "b"}));
}

void ListBoxTest::sortedOrder_data() {
  QTest::addColumn<Lines>("lines");
  QTest::addColumn<Lines>("sorted");

  QTest::newRow("case is ignored, then bytes decide")
      << Lines{"b", "B", "a", "A"} << Lines{"A", "a", "B", "b"};
  QTest::newRow("ties between cases by bytes")
      << Lines{"room", "ROOM", "Room", "rOOM"} << Lines{"ROOM", "Room", "rOOM", "room"};
  QTest::newRow("a prefix first") << Lines{"abc", "a", "AB", ""} << Lines{"", "a", "AB", "abc"};
  QTest::newRow("case is ignored before later bytes")
      << Lines{"ab", "AC", "Aa"} << Lines{"Aa", "ab", "AC"};
  QTest::newRow("letters before '_' as upper case sorts")
      << Lines{"_x", "ax", "Zx"} << Lines{"ax", "Zx", "_x"};
  QTest::newRow("room 100 before room 10")
      << Lines{"Room 10: x", "Room 100: y", "Room 09: z", "Room 11: w"}
      << Lines{"Room 09: z", "Room 100: y", "Room 10: x", "Room 11: w"};
  // 0xE9/0xC9 e-acute, 0xFF/0x9F y-diaeresis, 0x9A/0x8A s-caron: each pair folds
  // alike; code page letters sort after ASCII by their upper-case byte.
  QTest::newRow("8-bit letters fold")
      << Lines{"\xE9t\xE9", "\xC9T\xC9", "zoo", "\xC0", "\xFF", "\x9A", "\x8A"}
      << Lines{"zoo", "\x8A", "\x9A", "\xFF", "\xC0", "\xC9T\xC9", "\xE9t\xE9"};
  QTest::newRow("no upper case in the code page: own byte")
      << Lines{"\xDF", "\xB5", "\xBF"} << Lines{"\xB5", "\xBF", "\xDF"};
  QTest::newRow("NUL bytes") << Lines{std::string("a\0b", 3), "a", std::string("a\0", 2)}
                             << Lines{"a", std::string("a\0", 2), std::string("a\0b", 3)};
}

// Every way into sorted mode gives the same order.
void ListBoxTest::sortedOrder() {
  QFETCH(Lines, lines);
  QFETCH(Lines, sorted);

  ListBox switched_on;
  AddAll(switched_on, lines);
  switched_on.SetSorted(true);
  COMPARE_LINES(LinesOf(switched_on), sorted);
  switched_on.SetSorted(false);  // lines stay where they are
  COMPARE_LINES(LinesOf(switched_on), sorted);

  ListBox read;
  read.Clear();
  AddAll(read, lines);
  read.SetSorted(true);
  COMPARE_LINES(LinesOf(read), sorted);

  ListBox inserted;
  inserted.SetSorted(true);
  AddAll(inserted, lines);
  COMPARE_LINES(LinesOf(inserted), sorted);

  ListBox reread;
  reread.SetSorted(true);
  reread.Clear();
  AddAll(reread, lines);
  COMPARE_LINES(LinesOf(reread), sorted);  // before the batch ends
}

// Random lines with a long shared start, case pairs and NULs, sorted along
// each path, against sorting by (folded bytes, bytes).
void ListBoxTest::sortPathsAgree() {
  std::mt19937 random(7);
  const std::string alphabet("aAbB\xE9\xC9:0\x00 ", 10);
  Lines lines;
  for (int i = 0; i < 3000; ++i) {
    std::string line = i % 100 == 0 ? "Ro" : "Room ";
    const int length = static_cast<int>(random() % 13);
    for (int j = 0; j < length; ++j) {
      line.push_back(alphabet[random() % alphabet.size()]);
    }
    lines.push_back(line);
  }
  Lines expected = lines;
  const auto folded = [](const std::string& line) {
    std::string fold;
    for (const char c : line) {
      fold.push_back(static_cast<char>(marrowick::FoldByte(static_cast<std::uint8_t>(c))));
    }
    return fold;
  };
  std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
    return std::pair(folded(a), a) < std::pair(folded(b), b);
  });

  ListBox read;
  read.Clear();
  AddAll(read, lines);
  read.SetSorted(true);
  COMPARE_LINES(LinesOf(read), expected);

  ListBox inserted;
  inserted.SetSorted(true);
  AddAll(inserted, lines);
  COMPARE_LINES(LinesOf(inserted), expected);

  ListBox in_two_goes;  // lines placed, then more added in the same batch
  in_two_goes.SetSorted(true);
  in_two_goes.Clear();
  AddAll(in_two_goes, Lines(lines.begin(), lines.begin() + 1000));
  QVERIFY(!in_two_goes.Line(0).empty());
  AddAll(in_two_goes, Lines(lines.begin() + 1000, lines.end()));
  in_two_goes.SetSorted(true);
  COMPARE_LINES(LinesOf(in_two_goes), expected);

#if !defined(LISTBOX_ASAN)
  // No memory for the sort's scratch: it sorts in place instead. The model
  // alone, so that its scratch is the first thing allocated.
  marrowick::LineModel short_of_memory;
  short_of_memory.Clear();
  for (const auto& line : lines) {
    short_of_memory.Add(line);
  }
  allocations_until_failure = 1;
  short_of_memory.SetSorted(true);
  const bool scratch_failed = allocations_until_failure == 0;
  allocations_until_failure = 0;
  QVERIFY(scratch_failed);
  Lines in_place;
  for (int row = 0; row < short_of_memory.Count(); ++row) {
    in_place.emplace_back(short_of_memory.Line(row));
  }
  COMPARE_LINES(in_place, expected);
#endif
}

// Equal lines are identical, so where a new one goes shows in what the view
// tracks: the selected line must stay the one that was there first.
void ListBoxTest::addToSortedAfterEqualLines() {
  ListBox box;
  box.SetSorted(true);
  AddAll(box, {"c", "b", "a"});
  box.setCurrentIndex(box.model()->index(1, 0));
  QSignalSpy inserted(box.model(), &QAbstractItemModel::rowsInserted);

  box.Add("b");

  QCOMPARE(inserted.count(), 1);
  QCOMPARE(inserted.at(0).at(1).toInt(), 2);
  QCOMPARE(box.currentIndex().row(), 1);
  COMPARE_LINES(LinesOf(box), (Lines{"a", "b", "b", "c"}));
}

void ListBoxTest::batchShowsLinesAtOnce() {
  ListBox box;
  box.resize(200, 100);
  AddAll(box, Lines(500, "old"));
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  box.setCurrentIndex(box.model()->index(400, 0));
  box.scrollToBottom();
  QVERIFY(box.verticalScrollBar()->value() > 0);
  QSignalSpy inserted(box.model(), &QAbstractItemModel::rowsInserted);
  QSignalSpy reset(box.model(), &QAbstractItemModel::modelReset);

  box.Clear();
  for (int i = 999; i >= 0; --i) {
    box.Add("line " + std::to_string(i));
  }
  QCOMPARE(box.Count(), 1000);
  box.SetSorted(true);

  QCOMPARE(inserted.count(), 0);
  QCOMPARE(reset.count(), 2);  // cleared, then shown
  QCOMPARE(box.model()->rowCount(), 1000);
  QCOMPARE(box.Line(0), std::string_view("line 0"));
  QVERIFY(box.selectionModel()->selectedIndexes().isEmpty());
  QTRY_VERIFY(box.verticalScrollBar()->maximum() > 0);
  QCOMPARE(box.verticalScrollBar()->value(), 0);
  QCOMPARE(box.indexAt(QPoint(1, 1)).row(), 0);

  // A batch that is not closed (a read that failed half-way) shows its lines
  // at the next turn of the event loop.
  box.Clear();
  box.Add("x");
  QCOMPARE(box.model()->rowCount(), 0);
  QTRY_COMPARE(box.model()->rowCount(), 1);
}

void ListBoxTest::batchSortWaitsForModalBox_data() {
  QTest::addColumn<bool>("sorted");
  QTest::newRow("unsorted: shown behind the box") << false;
  QTest::newRow("sorted: sorted once the box is gone") << true;
}

// A read that fails half-way leaves its batch open and reports in a modal
// box; sorting what it kept could take seconds, so it waits for the box.
void ListBoxTest::batchSortWaitsForModalBox() {
  QFETCH(bool, sorted);
  ListBox box;
  box.SetSorted(sorted);
  box.Clear();
  AddAll(box, {"c", "a", "b"});
  QDialog report;
  report.setModal(true);
  report.show();
  QCOMPARE(QApplication::activeModalWidget(), &report);

  QTest::qWait(300);
  QCOMPARE(box.model()->rowCount(), sorted ? 0 : 3);
  report.close();
  QTRY_COMPARE(box.model()->rowCount(), 3);
  COMPARE_LINES(LinesOf(box), sorted ? Lines({"a", "b", "c"}) : Lines({"c", "a", "b"}));
}

void ListBoxTest::refusalAtCapacity_data() {
  QTest::addColumn<bool>("sorted");
  QTest::addColumn<bool>("batch");
  QTest::newRow("appending") << false << false;
  QTest::newRow("sorted") << true << false;
  QTest::newRow("appending after Clear") << false << true;
  QTest::newRow("sorted after Clear") << true << true;
}

void ListBoxTest::refusalAtCapacity() {
  QFETCH(bool, sorted);
  QFETCH(bool, batch);
  ListBox box;
  box.SetSorted(sorted);
  if (batch) {
    box.Clear();
  }
  box.SetCapacity(3);
  AddAll(box, {"c", "a", "b"});
  const Lines before = LinesOf(box);
  QSignalSpy inserted(box.model(), &QAbstractItemModel::rowsInserted);

  QVERIFY(ThrowsRefusal(box, "0"));

  QCOMPARE(box.Count(), 3);
  COMPARE_LINES(LinesOf(box), before);
  QCOMPARE(inserted.count(), 0);
  box.SetSorted(true);
  QCOMPARE(box.model()->rowCount(), 3);
}

void ListBoxTest::refusalWhenMemoryRunsOut_data() {
  QTest::addColumn<bool>("sorted");
  QTest::newRow("appending") << false;
  QTest::newRow("sorted") << true;
}

// Fails each allocation an Add makes in turn, on a fresh list each time;
// every failure must leave the list as it was. In a batch, so that only the
// list's own code allocates.
void ListBoxTest::refusalWhenMemoryRunsOut() {
#if defined(LISTBOX_ASAN)
  QSKIP("allocation failures are injected through operator new");
#endif
  QFETCH(bool, sorted);
  int failures = 0;
  // An empty list; one whose tables are both full: 64 records of 8 bytes and
  // 64 positions fill their 512 and 256 bytes.
  for (const int held : {0, 64}) {
    for (long fail_at = 1;; ++fail_at) {
      ListBox box;
      box.SetSorted(sorted);
      box.Clear();
      for (int i = held; i > 0; --i) {
        box.Add("line " + std::to_string(100 + i).substr(1));
      }
      const Lines before = LinesOf(box);
      allocations_until_failure = fail_at;
      const bool refused = ThrowsRefusal(box, "new");
      allocations_until_failure = 0;
      if (!refused) {
        QCOMPARE(box.Count(), held + 1);
        break;
      }
      ++failures;
      COMPARE_LINES(LinesOf(box), before);
      box.SetSorted(true);
      QCOMPARE(box.model()->rowCount(), held);
    }
  }
  QVERIFY(failures >= 4);
}

// A list filled until the address space runs out must still leave room to
// sort and paint what it holds.
void ListBoxTest::refusalUnderAddressSpaceLimit() {
#if defined(LISTBOX_ASAN)
  QSKIP("the address sanitizer maps more than any limit allows");
#endif
  ListBox box;
  box.resize(200, 100);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));

  rlimit saved{};
  QCOMPARE(::getrlimit(RLIMIT_AS, &saved), 0);
  unsigned long mapped_pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  QVERIFY(statm && std::fscanf(statm, "%lu", &mapped_pages) == 1);
  std::fclose(statm);
  rlimit limited = saved;
  limited.rlim_cur = mapped_pages * ::sysconf(_SC_PAGESIZE) + (std::size_t{128} << 20);
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < limited.rlim_cur) {
    QSKIP("the address space is limited already");
  }
  QCOMPARE(::setrlimit(RLIMIT_AS, &limited), 0);
  struct Restore {
    const rlimit& limit;
    ~Restore() { ::setrlimit(RLIMIT_AS, &limit); }
  } restore{saved};

  box.Clear();
  char line[32];
  int added = 0;
  bool refused = false;
  while (!refused) {
    const int length = std::snprintf(line, sizeof line, "Room %03d: %08lld", added % 256,
                                     static_cast<long long>(added) * 7919 % 99999989);
    try {
      box.Add(std::string_view(line, static_cast<std::size_t>(length)));
      ++added;
    } catch (const marrowick::Error& error) {
      QCOMPARE(std::string(error.what()), std::string("Unable to insert a line"));
      refused = true;
    }
  }
  box.SetSorted(true);
  QApplication::processEvents();
  box.viewport()->repaint();

  QVERIFY(added > 100000);
  QCOMPARE(box.Count(), added);
  QCOMPARE(box.model()->rowCount(), added);
  QCOMPARE(box.indexAt(QPoint(1, 1)).data().toString(), QString("Room 000: 00000000"));
}

void ListBoxTest::refusalWhenRoomRunsOut_data() {
  // What limits the process: each is a file of a made-up system that follows
  // what the list holds.
  QTest::addColumn<QString>("limit");
  QTest::newRow("cgroup v1 limit") << "v1";
  QTest::newRow("cgroup v2 limit") << "v2";
  QTest::newRow("MemAvailable") << "available";
  QTest::newRow("address space") << "address space";
}

// The list stops while what is left still covers sorting its lines and
// showing the refusal, with the list as it was; not long before.
void ListBoxTest::refusalWhenRoomRunsOut() {
  using testing_support::kGiB;
  using testing_support::kMiB;
  QFETCH(QString, limit);
  constexpr std::uint64_t kLimit = 128 * kMiB;
  const testing_support::FakeSystem system({
      {"/proc/self/cgroup", "4:memory:/app\n0::/app\n"},
      {"/proc/self/mountinfo",
       "35 31 0:32 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
       "30 25 0:26 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n"},
      {"/proc/self/limits", testing_support::Limits(limit == "address space" ? kLimit : 0)},
      {"/sys/fs/cgroup/memory/app/memory.limit_in_bytes",
       std::to_string(limit == "v1" ? kLimit : 8 * kGiB)},
      {"/sys/fs/cgroup/unified/app/memory.max",
       limit == "v2" ? std::to_string(kLimit) : std::string("max")},
  });
  const auto hold = [&](std::uint64_t bytes) {
    system.Write("/proc/meminfo",
                 testing_support::MemInfo(limit == "available" ? kLimit - bytes : 16 * kGiB));
    system.Write("/proc/self/status", testing_support::Status(bytes));
    system.Write("/sys/fs/cgroup/memory/app/memory.usage_in_bytes", std::to_string(bytes));
    system.Write("/sys/fs/cgroup/memory/app/memory.stat", "total_inactive_file 0\n");
    system.Write("/sys/fs/cgroup/unified/app/memory.current", std::to_string(bytes));
    system.Write("/sys/fs/cgroup/unified/app/memory.stat", "inactive_file 0\n");
  };
  hold(0);
  ListBox box;
  box.SetMemoryRoom(marrowick::MemoryRoom(system.Root()));

  box.Clear();
  char line[32];
  int added = 0;
  bool refused = false;
  while (!refused && added < 20'000'000) {
    if (added % 16384 == 0) {
      hold(box.AllocatedBytes());
    }
    const int length = std::snprintf(line, sizeof line, "Room %03d: %09lld", 100 + added % 156,
                                     added * 7919LL % 999'999'937);
    refused = ThrowsRefusal(box, std::string(line, static_cast<std::size_t>(length)));
    added += refused ? 0 : 1;
  }

  QVERIFY(refused);
  QCOMPARE(box.Count(), added);
  const std::uint64_t held = box.AllocatedBytes();
  const std::uint64_t sort = 12 * static_cast<std::uint64_t>(added);
  QVERIFY2(held + sort + 16 * kMiB <= kLimit, qPrintable(QString::number(held)));
  QVERIFY2(held + sort >= kLimit / 4, qPrintable(QString::number(held)));
  // Refused again while the room stays short, and nothing changes.
  const std::string last(box.Line(added - 1));
  QVERIFY(ThrowsRefusal(box, std::string(line)));
  QCOMPARE(box.Count(), added);
  QCOMPARE(box.Line(added - 1), std::string_view(last));
  box.SetSorted(true);
  QCOMPARE(box.model()->rowCount(), added);
  QVERIFY(box.Line(0) < box.Line(added / 2) && box.Line(added / 2) < box.Line(added - 1));
}

// Memory held per line for typical room lines ("Room 142: Ballrooms", 19
// bytes): 25.6 bytes when written (a length byte, the line, its 4-byte place
// in the order, and what the tables grew by ahead). A change that doubles it
// must show; fewer than the bytes stored means lines are not counted.
void ListBoxTest::bytesPerLine() {
  ListBox box;
  box.Clear();
  char line[32];
  for (int i = 0; i < 100'000; ++i) {
    const int length = std::snprintf(line, sizeof line, "Room %03d: %c%08d", 100 + i % 156,
                                     'A' + i % 26, i * 7919 % 99'999'989);
    box.Add(std::string_view(line, static_cast<std::size_t>(length)));
  }
  const double per_line = static_cast<double>(box.AllocatedBytes()) / box.Count();
  QVERIFY2(per_line >= 24 && per_line <= 28, qPrintable(QString::number(per_line)));
}

void ListBoxTest::displayText_data() {
  QTest::addColumn<std::string>("bytes");
  QTest::addColumn<QString>("shown");
  QTest::newRow("room line") << std::string("Room 07: Kitchen") << QString("Room 07: Kitchen");
  QTest::newRow("code page 1252") << std::string("\x80 \xE9\x9F")
                                  << QString::fromUtf16(u"\u20AC \u00E9\u0178");
  QTest::newRow("control pictures")
      << std::string("a\x01\tb\x1F\x7F", 6) << QString::fromUtf16(u"a\u2401\u2409b\u241F\u2421");
  QTest::newRow("NUL") << std::string("\0x", 2) << QString::fromUtf16(u"\u2400x");
}

void ListBoxTest::displayText() {
  QFETCH(std::string, bytes);
  QFETCH(QString, shown);
  ListBox box;
  box.Add("first");
  box.Add(bytes);
  const QModelIndex index = box.model()->index(1, 0);
  QCOMPARE(index.data(Qt::DisplayRole).toString(), shown);
  QCOMPARE(index.data(Qt::AccessibleTextRole).toString(), shown);
  QCOMPARE(box.Line(1), std::string_view(bytes));

  // What a screen reader gets for the row.
  box.show();
  QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&box);
  QVERIFY(list && list->tableInterface());
  QAccessibleInterface* cell = list->tableInterface()->cellAt(1, 0);
  QVERIFY(cell);
  QCOMPARE(cell->text(QAccessible::Name), shown);
}

void ListBoxTest::typeAhead_data() {
  // Keys: '|' pauses for exactly the type-ahead pause, '\b' is Backspace; keys
  // are otherwise 100 ms apart. "" expects no selection.
  QTest::addColumn<bool>("sorted");
  QTest::addColumn<QString>("keys");
  QTest::addColumn<QString>("selected");
  QTest::newRow("first letter") << true << "b"
                                << "Banana";
  QTest::newRow("prefix, any case") << true << "BE"
                                    << "berry";
  QTest::newRow("prefix grows") << true << "apr"
                                << "apricot";
  QTest::newRow("no match keeps the selection") << true << "ax"
                                                << "Apple";
  QTest::newRow("no match, nothing selected") << true << "q"
                                              << "";
  QTest::newRow("pause starts a new prefix") << true << "a|c"
                                             << "Cherry";
  QTest::newRow("backspace takes back a key") << true << "apr\b"
                                              << "Apple";
  QTest::newRow("emptied prefix: first line") << true << "c\b"
                                              << "Apple";
  QTest::newRow("backspace after a pause") << true << "c|\b"
                                           << "Cherry";
  // "Room 10: " is shorter than the typed text and sorts right before the line
  // asked for: the search passes over it.
  QTest::newRow("prefix longer than a line it starts with") << true << "room 10: x"
                                                            << "Room 10: Xylo";
  QTest::newRow("8-bit letter") << true << QString::fromUtf16(u"\u00E9")
                                << QString::fromUtf16(u"\u00C9clair");
  QTest::newRow("not in the code page") << true << QString::fromUtf16(u"\u0436") << "";
  QTest::newRow("unsorted: first from the top") << false << "b"
                                                << "berry";
  QTest::newRow("unsorted: prefix") << false << "ba"
                                    << "Banana";
}

void ListBoxTest::typeAhead() {
  QFETCH(bool, sorted);
  QFETCH(QString, keys);
  QFETCH(QString, selected);
  ListBox box;
  AddAll(box, {"Zed", "berry", "Cherry", std::string("\xC9") + "clair", "Banana", "apricot",
               "Apple", "Date", "Room 10: ", "Room 10: Xylo"});
  box.SetSorted(sorted);
  qint64 now = 10000;
  box.SetClock([&now] { return now; });

  for (const QChar key : keys) {
    if (key == '|') {
      now += 400;  // with the next key's 100: the pause exactly
      continue;
    }
    now += 100;
    const int code = key == '\b' ? int{Qt::Key_Backspace} : int{key.toUpper().unicode()};
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, QString(key));
    QApplication::sendEvent(&box, &press);
  }

  const QModelIndexList selection = box.selectionModel()->selectedIndexes();
  if (selected.isEmpty()) {
    QVERIFY(selection.isEmpty());
    return;
  }
  QCOMPARE(selection.size(), 1);
  QCOMPARE(selection.front().data().toString(), selected);
  QCOMPARE(box.currentIndex(), selection.front());
}

void ListBoxTest::typeAheadScrollsToLine() {
  ListBox box;
  box.resize(200, 100);
  box.Clear();
  for (int i = 999; i >= 0; --i) {
    box.Add("Room " + std::to_string(i));
  }
  box.SetSorted(true);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));

  box.keyboardSearch("room 95");

  // "Room 95" sorts right before "Room 950".
  const QModelIndex current = box.currentIndex();
  QCOMPARE(current.data().toString(), QString("Room 95"));
  QVERIFY(box.viewport()->rect().contains(box.visualRect(current)));
}

void ListBoxTest::rowHeight() {
  ListBox box;
  QFont font("Courier New");
  font.setPixelSize(11);
  box.setFont(font);
  QVERIFY2(QFontInfo(font).family() == "Liberation Mono",
           "Courier New must map to Liberation Mono (package fonts-liberation)");
  AddAll(box, {"Room 01: a", "Room 02: b", std::string(300, 'w')});
  box.resize(200, 100);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));

  const QRect first = box.visualRect(box.model()->index(0, 0));
  const QRect second = box.visualRect(box.model()->index(1, 0));
  QCOMPARE(first.height(), 14);
  QCOMPARE(second.top() - first.top(), 14);
  // Long lines are cut at the view's edge, never scrolled sideways.
  QVERIFY(!box.horizontalScrollBar()->isVisible());
  QCOMPARE(box.visualRect(box.model()->index(2, 0)).width(), box.viewport()->width());
}

void ListBoxTest::scrollBarOnlyWhenRowsOverflow_data() {
  QTest::addColumn<int>("extra");  // rows beyond those that fit whole
  QTest::newRow("fewer rows than fit") << -1;
  QTest::newRow("as many as fit") << 0;
  QTest::newRow("one more") << 1;
  QTest::newRow("a thousand more") << 1000;
}

// The bar counts rows; at its end the last row is the bottom one shown whole.
void ListBoxTest::scrollBarOnlyWhenRowsOverflow() {
  QFETCH(int, extra);
  ListBox box;
  box.resize(200, 100);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  const int fit = box.viewport()->height() / ListBox::RowHeight(box.font());

  box.Clear();
  for (int i = 0; i < fit + extra; ++i) {
    box.Add("Room " + std::to_string(1000 + i));
  }
  box.SetSorted(true);

  QTRY_COMPARE(box.verticalScrollBar()->isVisible(), extra > 0);
  QCOMPARE(box.verticalScrollBar()->maximum(), std::max(0, extra));
  QVERIFY(!box.horizontalScrollBar()->isVisible());
  box.scrollToBottom();
  const QRect last = box.visualRect(box.model()->index(box.Count() - 1, 0));
  QVERIFY(box.viewport()->rect().contains(last));
  QCOMPARE(box.indexAt(last.center()).row(), box.Count() - 1);
  QCOMPARE(box.indexAt(QPoint(1, 1)).row(), std::max(0, extra));
}

void ListBoxTest::keysAndClicks_data() {
  // Keys pressed in turn (a number: the row clicked), then the current row:
  // `row` plus `pages` times a page, the rows that fit whole less one.
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("pages");
  // Focus puts the current row, not yet selected, on the first row.
  QTest::newRow("Down") << QList<int>{Qt::Key_Down} << 1 << 0;
  QTest::newRow("Down again") << QList<int>{Qt::Key_Down, Qt::Key_Down} << 2 << 0;
  QTest::newRow("Up") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Up} << 1 << 0;
  QTest::newRow("End") << QList<int>{Qt::Key_End} << 99 << 0;
  QTest::newRow("no row after the last") << QList<int>{Qt::Key_End, Qt::Key_Down} << 99 << 0;
  QTest::newRow("Home") << QList<int>{Qt::Key_End, Qt::Key_Home} << 0 << 0;
  QTest::newRow("no row before the first")
      << QList<int>{Qt::Key_End, Qt::Key_Home, Qt::Key_Up} << 0 << 0;
  QTest::newRow("Page Down") << QList<int>{Qt::Key_Home, Qt::Key_PageDown} << 0 << 1;
  QTest::newRow("Page Up") << QList<int>{Qt::Key_End, Qt::Key_PageUp} << 99 << -1;
  QTest::newRow("click") << QList<int>{2} << 2 << 0;
  QTest::newRow("click after scrolling") << QList<int>{Qt::Key_End, 0} << 99 << -1;
}

// The current row moves, is selected alone, and is in view.
void ListBoxTest::keysAndClicks() {
  QFETCH(QList<int>, keys);
  QFETCH(int, row);
  QFETCH(int, pages);
  ListBox box;
  box.resize(200, 100);
  AddAll(box, [] {
    Lines lines;
    for (int i = 0; i < 100; ++i) {
      lines.push_back("Room " + std::to_string(100 + i));
    }
    return lines;
  }());
  box.show();
  QVERIFY(QTest::qWaitForWindowActive(&box));
  const int height = ListBox::RowHeight(box.font());
  const int page = box.viewport()->height() / height - 1;

  for (const int key : keys) {
    if (key < 100) {
      QTest::mouseClick(box.viewport(), Qt::LeftButton, {}, QPoint(5, key * height + height / 2));
    } else {
      QTest::keyClick(&box, static_cast<Qt::Key>(key));
    }
  }

  const QModelIndex current = box.currentIndex();
  QCOMPARE(current.row(), row + pages * page);
  QCOMPARE(box.selectionModel()->selectedIndexes(), QModelIndexList{current});
  QVERIFY(box.viewport()->rect().contains(box.visualRect(current)));
}

QTEST_MAIN(ListBoxTest)
#include "tst_listbox.moc"
