// What either window's list box does for its user, written once: the rows
// it shows, in the order it shows them, what a refused line leaves, what the
// copy key and the menu's "Copy all lines" put on the system's clipboard,
// which menu entries can be chosen and which one the menu opens on,
// type-ahead forgotten when the lines are replaced, Backspace after the
// pause, and a refused copy shown by the one report. The shared controller's
// test drives it over a fake view; each toolkit's test program drives its
// real list box through a ListDriver (keys, its menu, its clipboard) and
// instantiates the same table.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "listcore/line_list.h"
#include "text/messages.h"
#include "window_rules/list_rules.h"
#include "window_rules/type_ahead.h"

namespace list_contract {

// One entry of the list's menu as the real menu shows it: its text without
// any key shown beside it.
struct MenuEntry {
  std::u16string text;
  bool enabled;
  // Whether the menu, opened from the keyboard, highlights it.
  bool highlighted = false;
  friend bool operator==(const MenuEntry&, const MenuEntry&) = default;
  friend void PrintTo(const MenuEntry& entry, std::ostream* out) {
    *out << std::string(entry.text.begin(), entry.text.end()) << (entry.enabled ? "" : " (off)")
         << (entry.highlighted ? " (highlighted)" : "");
  }
};

// A toolkit's list box, shown in a window that has the focus, driven as its
// user would. Every call returns once the list box has handled what it
// caused.
class ListDriver {
 public:
  virtual ~ListDriver() = default;

  // The list box's lines, for setting it up as the program does.
  virtual marrowick::LineList& Lines() = 0;
  // Adds a line through the list box's own Add where it has one.
  virtual void Add(std::string_view line) = 0;
  // The rows the view has, top to bottom, as the text it gives other
  // programs.
  virtual std::vector<std::u16string> ShownRows() = 0;
  // The row the view has selected, or -1.
  virtual int SelectedRow() = 0;
  // Home, then Down `row` times.
  virtual void SelectRowByKeys(int row) = 0;
  // A printable key.
  virtual void Type(char16_t key) = 0;
  // Backspace: true when the key went on past the list box to the toolkit.
  virtual bool PressBackspace() = 0;
  // The toolkit's copy key.
  virtual void PressCopyKey() = 0;
  // Opens the list's context menu from the keyboard and reads its entries
  // once it shows, then picks the entry `choose` (when it has one) with
  // keys from the one highlighted, or closes the menu.
  virtual std::vector<MenuEntry> UseMenu(std::u16string_view choose) = 0;
  // The system's clipboard, as text; nothing when it has none.
  virtual std::optional<std::u16string> Clipboard() = 0;
  virtual void SetClipboard(const std::u16string& text) = 0;
  // Leaves the list no memory to copy into, where the driver can: false
  // where it can't.
  virtual bool LeaveNoMemory() { return false; }
  // What the application's one error report has shown.
  virtual std::vector<std::string> Reported() { return {}; }
};

// Made by each test program for its toolkit.
std::unique_ptr<ListDriver> MakeListDriver();

// What the user does once the lines are in and the row is selected.
enum class Act : std::uint8_t {
  kNothing,
  // Adds `extra` to a list whose capacity is reached.
  kAddRefused,
  kCopyKey,
  // "Copy all lines", chosen from the context menu.
  kCopyAllFromMenu,
  // Opens the menu and closes it.
  kReadMenu,
  // Types the first key of `keys`, reads the lines again (a batch, or Clear
  // and Add) and types the rest, all within the type-ahead pause; kType
  // types them all without reading.
  kType,
  kTypeAcrossABatch,
  kTypeAcrossAClear,
  // Types `keys`, waits out the pause and presses Backspace, which goes on.
  kBackspaceAfterAPause,
  // "Copy all lines" with no memory left to copy into.
  kCopyAllRefused,
};

using Lines = std::vector<std::string>;
using Rows = std::vector<std::u16string>;

struct ListCase {
  const char* name;
  bool sorted;
  Act act;
  int select;   // the row selected by keys first; -1: none
  Lines lines;  // added in turn
  // What the view shows afterwards, and the row it has selected.
  Rows rows;
  int selected;
  // Copy's and "Copy all lines"' states in the menu, for kReadMenu.
  bool copy_enabled = false;
  bool copy_all_enabled = false;
  // The clipboard afterwards; nothing: as it was before.
  std::optional<std::u16string> copied = std::nullopt;
  std::string extra = {};
  std::u16string keys = {};
  friend void PrintTo(const ListCase& row, std::ostream* out) { *out << row.name; }
};

inline const std::u16string kEnd(marrowick::kLineEnd);
// What the clipboard holds before the user acts.
inline const std::u16string kBefore = u"clipboard before";

inline const Lines kRooms = {"Room 12: Hall", "Room 03: Cellar", "Room 07: Attic"};
inline const Rows kRoomRows = {u"Room 12: Hall", u"Room 03: Cellar", u"Room 07: Attic"};

// clang-format off
inline const ListCase kListCases[] = {
    // The rows the view shows.
    {"AddedLinesShowInTheirOrder", false, Act::kNothing, -1, kRooms, kRoomRows, -1},
    {"RowsShowTheLinesAsText", false, Act::kNothing, -1,
     {std::string("a\0\x01\t\x7F", 5), "\x80 \xE9\x9C\x9F"},
     {u"a\u2400\u2401\u2409\u2421", u"\u20AC \u00E9\u0153\u0178"}, -1},
    // Sorted mode: case-insensitive, code page letters folded too, lines
    // that fold alike ordered by their bytes.
    {"SortedIgnoresCase", true, Act::kNothing, -1, {"cherry", "Banana", "apple", "Date"},
     {u"apple", u"Banana", u"cherry", u"Date"}, -1},
    {"SortedFoldsCodePageLetters", true, Act::kNothing, -1,
     {"\xE9t\xE9", "Zoo", "\xC9t\xE9", "eta"},
     {u"eta", u"Zoo", u"\u00C9t\u00E9", u"\u00E9t\u00E9"}, -1},
    {"SortedTiesByBytes", true, Act::kNothing, -1, {"b", "a", "B", "A", "a"},
     {u"A", u"a", u"a", u"B", u"b"}, -1},
    {"SortedPutsEachAddedLineInItsPlace", true, Act::kNothing, -1,
     {"Room 10: x", "Room 100: y", "Room 1"}, {u"Room 1", u"Room 100: y", u"Room 10: x"}, -1},
    // A refused line changes nothing the view shows.
    {"RefusedLineChangesNothing", false, Act::kAddRefused, 1, kRooms, kRoomRows, 1, false, false,
     {}, "Room 01: Porch"},
    {"RefusedLineInSortedModeChangesNothing", true, Act::kAddRefused, 2, kRooms,
     {u"Room 03: Cellar", u"Room 07: Attic", u"Room 12: Hall"}, 2, false, false, {},
     "Room 01: Porch"},
    // The copy key: the selected row's text, without a line end.
    {"CopyKeyCopiesTheSelectedLine", false, Act::kCopyKey, 1, kRooms, kRoomRows, 1, false, false,
     u"Room 03: Cellar"},
    {"CopyKeyCopiesTheRowShownInSortedMode", true, Act::kCopyKey, 0, kRooms,
     {u"Room 03: Cellar", u"Room 07: Attic", u"Room 12: Hall"}, 0, false, false,
     u"Room 03: Cellar"},
    {"CopyKeyCopiesControlCodesAsTheirPictures", false, Act::kCopyKey, 1,
     {"x", std::string("a\0\x01\tz\x1F\x7F", 7)}, {u"x", u"a\u2400\u2401\u2409z\u241F\u2421"}, 1,
     false, false, u"a\u2400\u2401\u2409z\u241F\u2421"},
    {"CopyKeyCopiesCodePageCharacters", false, Act::kCopyKey, 0, {"\x80 \xE9\x9C\x9F\x81"},
     {u"\u20AC \u00E9\u0153\u0178\u0081"}, 0, false, false, u"\u20AC \u00E9\u0153\u0178\u0081"},
    {"CopyKeyWithNothingSelectedLeavesTheClipboard", false, Act::kCopyKey, -1, kRooms, kRoomRows,
     -1},
    // "Copy all lines" from the menu: every row shown, each with the
    // system's line end.
    {"CopyAllCopiesEveryLineWithTheLineEnd", false, Act::kCopyAllFromMenu, -1,
     {"b", "", "a\x01\xE9"}, {u"b", u"", u"a\u2401\u00E9"}, -1, false, false,
     u"b" + kEnd + kEnd + u"a\u2401\u00E9" + kEnd},
    {"CopyAllCopiesTheSortedOrder", true, Act::kCopyAllFromMenu, 1, {"b", "A", "a"},
     {u"A", u"a", u"b"}, 1, false, false, u"A" + kEnd + u"a" + kEnd + u"b" + kEnd},
    {"CopyAllOfNoLinesCannotBeChosen", false, Act::kCopyAllFromMenu, -1, {}, {}, -1},
    // Which entries the menu lets the user choose.
    {"MenuOfAnEmptyList", false, Act::kReadMenu, -1, {}, {}, -1},
    {"MenuWithNothingSelected", false, Act::kReadMenu, -1, kRooms, kRoomRows, -1, false, true},
    {"MenuWithALineSelected", false, Act::kReadMenu, 2, kRooms, kRoomRows, 2, true, true},
    // A refused copy: the report says so, and the clipboard is as it was.
    {"CopyAllRefusedIsReported", false, Act::kCopyAllRefused, 1, kRooms, kRoomRows, 1},
    // Type-ahead: keys within the pause make one prefix, unless the lines
    // were replaced between them.
    {"TypeAheadKeysMakeOnePrefix", false, Act::kType, -1, {"ab", "ba"}, {u"ab", u"ba"}, 1, false,
     false, {}, {}, u"ba"},
    {"TypeAheadStartsANewPrefixAfterABatch", false, Act::kTypeAcrossABatch, -1, {"ab", "ba"},
     {u"ab", u"ba"}, 0, false, false, {}, {}, u"ba"},
    {"TypeAheadStartsANewPrefixAfterAClear", false, Act::kTypeAcrossAClear, -1, {"ab", "ba"},
     {u"ab", u"ba"}, 0, false, false, {}, {}, u"ba"},
    {"BackspaceAfterThePauseGoesOn", false, Act::kBackspaceAfterAPause, -1, {"ab", "ba"},
     {u"ab", u"ba"}, 1, false, false, {}, {}, u"b"},
};
// clang-format on

inline std::string CaseName(const testing::TestParamInfo<ListCase>& info) {
  return info.param.name;
}

class ListContractTest : public testing::TestWithParam<ListCase> {
 protected:
  void SetUp() override {
    list_ = MakeListDriver();
    ASSERT_NE(list_, nullptr);
  }

  void AddLines(const Lines& lines) {
    for (const std::string& line : lines) {
      list_->Add(line);
    }
  }

  std::unique_ptr<ListDriver> list_;
};

TEST_P(ListContractTest, DoesWhatItsUserSees) {
  const ListCase& row = GetParam();
  ListDriver& list = *list_;
  list.Lines().SetSorted(row.sorted);
  AddLines(row.lines);
  if (row.select >= 0) {
    list.SelectRowByKeys(row.select);
    ASSERT_EQ(list.SelectedRow(), row.select) << "the keys did not select the row";
  }
  list.SetClipboard(kBefore);
  ASSERT_EQ(list.Clipboard(), kBefore) << "the clipboard does not keep text";

  const auto started = std::chrono::steady_clock::now();
  switch (row.act) {
    case Act::kNothing:
      break;
    case Act::kAddRefused: {
      list.Lines().SetCapacity(list.Lines().Count());
      try {
        list.Add(row.extra);
        ADD_FAILURE() << "the line was taken";
      } catch (const marrowick::Error& error) {
        EXPECT_STREQ(error.what(), "Unable to insert a line");
      }
      break;
    }
    case Act::kCopyKey:
      list.PressCopyKey();
      break;
    case Act::kCopyAllFromMenu:
      list.UseMenu(u"Copy all lines");
      break;
    case Act::kReadMenu: {
      // Opened from the keyboard, on the first entry that can be chosen.
      const std::vector<MenuEntry> expected = {
          {u"Copy", row.copy_enabled, row.copy_enabled},
          {u"Copy all lines", row.copy_all_enabled, row.copy_all_enabled && !row.copy_enabled}};
      EXPECT_EQ(list.UseMenu(u""), expected);
      break;
    }
    case Act::kBackspaceAfterAPause:
      for (const char16_t key : row.keys) {
        list.Type(key);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(marrowick::TypeAhead::kPauseMs + 50));
      EXPECT_TRUE(list.PressBackspace()) << "Backspace after the pause was kept from the toolkit";
      break;
    case Act::kCopyAllRefused:
      if (!list.LeaveNoMemory()) {
        GTEST_SKIP() << "this driver can't take the list's memory away";
      }
      list.UseMenu(u"Copy all lines");
      EXPECT_EQ(list.Reported(), std::vector<std::string>{"Not enough memory to copy the lines."});
      break;
    case Act::kType:
    case Act::kTypeAcrossABatch:
    case Act::kTypeAcrossAClear: {
      list.Type(row.keys.front());
      if (row.act == Act::kTypeAcrossABatch) {
        const marrowick::LineList::Batch batch(list.Lines());
        AddLines(row.lines);
      } else if (row.act == Act::kTypeAcrossAClear) {
        list.Lines().Clear();
        AddLines(row.lines);
      }
      for (const char16_t key : std::u16string_view(row.keys).substr(1)) {
        list.Type(key);
      }
      // Keys a pause apart would start a new prefix anyway.
      const auto took = std::chrono::steady_clock::now() - started;
      ASSERT_LT(took, std::chrono::milliseconds(marrowick::TypeAhead::kPauseMs))
          << "the keys were not typed within the pause: nothing was shown";
      break;
    }
  }

  EXPECT_EQ(list.ShownRows(), row.rows);
  EXPECT_EQ(list.SelectedRow(), row.selected);
  EXPECT_EQ(list.Clipboard(), row.copied.value_or(kBefore));
}

}  // namespace list_contract
