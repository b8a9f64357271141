// The list box's controller, as both windows take it: the list's contract
// over a fake view, type-ahead key by key, and which keys it takes.
#include "window_rules/list_controller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "text/messages.h"
#include "window_rules/list_contract.h"

namespace {

using marrowick::HeldModifiers;
using marrowick::Key;
using marrowick::ListCommand;

// Runs the real list controller and rules with only the toolkit side faked. ControlledList wires
// them to a FakeView, which keeps the selection, the menu, the clipboard and the reports in plain
// fields that the tests read after each OnKey or OnMenu. The key tables pass made-up times in
// milliseconds, so a pause costs no waiting; FakeListDriver passes the steady clock's time
// instead, because the shared contract really sleeps through its pause. The contract's table then
// runs over that driver as it does over a toolkit's own list box.
class NoObserver final : public marrowick::LineListObserver {
 public:
  void BeginReset() override {}
  void EndReset() override {}
  void BeginInsert(int /*row*/) override {}
  void EndInsert() override {}
};

class IdleToolkit final : public marrowick::BusyToolkit {
 public:
  void ShowBusy(bool /*busy*/) override {}
  void LetEventsThrough() override {}
  void EndNow() override {}
};

// A list box that remembers what the controller had it do; its menu answers
// with the entry `choose` names, its report keeps the texts it showed.
class FakeView final : public marrowick::ListView,
                       public marrowick::ClipboardText,
                       public marrowick::CommandHost {
 public:
  // The rules are held by reference, for the row check in SelectRow, so they must outlive the
  // view.
  explicit FakeView(const marrowick::ListRules& rules) : rules_(rules) {}

  int SelectedRow() const override { return selected; }
  // A failed ASSERT returns from this function only: a row out of range is reported as a failure
  // and leaves the old selection, while the calling controller goes on.
  void SelectRow(int row) override {
    ASSERT_GE(row, 0);
    ASSERT_LT(row, rules_.Lines().Shown());
    selected = row;
  }
  // Rows are 10 high and the view counts as scrolled to the top: row 2 has its centre at 10 * 2 +
  // 5 = 25, and with rows_in_view at 2 it is out of sight and has no centre.
  std::optional<marrowick::ScreenPoint> RowCentre(int row) const override {
    if (row >= rows_in_view) {
      return std::nullopt;
    }
    return marrowick::ScreenPoint{100, 10 * row + 5};
  }
  marrowick::ScreenPoint Corner() const override { return {90, 0}; }
  std::optional<ListCommand> ShowMenu(const marrowick::ListMenu& menu,
                                      marrowick::ScreenPoint at) override {
    shown_menu = menu;
    menu_at = at;
    for (const marrowick::ListMenuEntry& entry : menu.entries) {
      // A disabled entry is passed over even when its text matches, as a user could not pick it;
      // so "Copy all lines" of an empty list runs no command. Widening char by char is enough for
      // the ASCII texts of the menu.
      if (entry.enabled && std::u16string(entry.text.begin(), entry.text.end()) == choose) {
        return entry.command;
      }
    }
    return std::nullopt;
  }
  marrowick::ClipboardText& Clipboard() override { return *this; }
  marrowick::CommandHost& Host() override { return *this; }
  marrowick::BusyState& Busy() override { return busy_; }
  // Only marrowick::Error is turned into a report, with the full stop that the contract expects at
  // the end of the text; another exception would leave through here and fail the test.
  void Report(const std::function<void()>& command) override {
    try {
      command();
    } catch (const marrowick::Error& error) {
      reported.push_back(marrowick::WithFullStop(error.what()));
    }
  }

  void Put(const marrowick::CopiedText& text, const std::function<void()>& wait) override {
    // WriteUtf16 writes through a bare pointer, so the buffer must have its full size, taken from
    // the same text, before the call.
    std::u16string put(text.Utf16Units(), u'?');
    text.WriteUtf16(put.data());
    wait();
    // Set last, so that an exception from the writing or from wait leaves the clipboard with what
    // it held before.
    clipboard = put;
  }

  // The entry the menu shown last opened on; -2 when none was shown.
  int Highlighted() const { return shown_menu ? shown_menu->highlighted : -2; }

  int selected = -1;
  int rows_in_view = 10;
  std::u16string choose;
  std::optional<marrowick::ListMenu> shown_menu;
  marrowick::ScreenPoint menu_at;
  std::optional<std::u16string> clipboard;
  std::vector<std::string> reported;

 private:
  const marrowick::ListRules& rules_;
  IdleToolkit toolkit_;
  marrowick::BusyState busy_{toolkit_};
};

// The order of the members matters, as they are built from top to bottom: the rules take the
// observer and read `left`, the view takes the rules, and the controller takes both. The lambda
// holds `this`, so a copied or moved object would go on reading the `left` of the first one.
struct ControlledList {
  ControlledList() : rules(observer, [this] { return left; }) {}

  NoObserver observer;
  marrowick::MemoryHeadroom::Bytes left;
  marrowick::ListRules rules;
  FakeView view{rules};
  marrowick::ListController controller{rules, view};
};

class FakeListDriver final : public list_contract::ListDriver {
 public:
  marrowick::LineList& Lines() override { return list_.rules.Lines(); }
  void Add(std::string_view line) override { Lines().Add(line); }
  std::vector<std::u16string> ShownRows() override {
    std::vector<std::u16string> rows;
    for (int row = 0; row < Lines().Shown(); ++row) {
      // Each row goes through CopiedText on its own, so what is compared is the line as text, with
      // pictures for control codes and no line end after it.
      const marrowick::CopiedText text(Lines(), row, 1, {}, nullptr);
      std::u16string shown(text.Utf16Units(), u'?');
      text.WriteUtf16(shown.data());
      rows.push_back(shown);
    }
    return rows;
  }
  int SelectedRow() override { return list_.view.selected; }
  // No keys are sent here: the controller leaves the arrows to the toolkit, and there is no
  // toolkit behind this driver to move the selection.
  void SelectRowByKeys(int row) override { list_.view.SelectRow(row); }
  void Type(char16_t key) override {
    list_.controller.OnKey(Key::kOther, {}, std::u16string_view(&key, 1), Now());
  }
  bool PressBackspace() override {
    // Turned round: OnKey returns true for a key the controller took, while the contract asks
    // whether the key went on.
    return !list_.controller.OnKey(Key::kBackspace, {}, u"\b", Now());
  }
  void PressCopyKey() override { list_.controller.OnKey(Key::kC, {false, true}, u"\x03", Now()); }
  std::vector<list_contract::MenuEntry> UseMenu(std::u16string_view choose) override {
    // Must be set before OnMenu, since ShowMenu picks its entry during that call.
    list_.view.choose = choose;
    list_.controller.OnMenu(std::nullopt);
    std::vector<list_contract::MenuEntry> entries;
    if (!list_.view.shown_menu) {
      ADD_FAILURE() << "no menu came up";
      return entries;
    }
    const marrowick::ListMenu& menu = *list_.view.shown_menu;
    for (std::size_t i = 0; i < menu.entries.size(); ++i) {
      const std::string_view text = menu.entries[i].text;
      entries.push_back({std::u16string(text.begin(), text.end()), menu.entries[i].enabled,
                         static_cast<int>(i) == menu.highlighted});
    }
    return entries;
  }
  std::optional<std::u16string> Clipboard() override { return list_.view.clipboard; }
  void SetClipboard(const std::u16string& text) override { list_.view.clipboard = text; }
  bool LeaveNoMemory() override {
    // The rules ask for the memory left through ControlledList's lambda, so this takes effect on a
    // list that is already built and filled.
    list_.left.memory = 0;
    return true;
  }
  std::vector<std::string> Reported() override { return list_.view.reported; }

 private:
  // Only differences between these times count. The steady clock never goes back, so a change of
  // the system's time can't shorten or stretch a type-ahead pause.
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  ControlledList list_;
};

// Keys: '|' pauses for exactly the type-ahead pause, '\b' is Backspace, '#'
// reads the lines again (a batch); keys are otherwise 100 ms apart.
struct TypeRow {
  const char* name;
  bool sorted;
  std::u16string keys;
  // The line selected afterwards; empty: none.
  std::string selected;
  friend void PrintTo(const TypeRow& row, std::ostream* out) { *out << row.name; }
};

class TypeAheadKeysTest : public testing::TestWithParam<TypeRow> {};

TEST_P(TypeAheadKeysTest, SelectsTheFirstLineStartingWithWhatWasTyped) {
  const TypeRow& row = GetParam();
  // The \xC9 stands in a literal of its own because a hex escape takes in every hex digit after
  // it, and the "c" of "clair" is one.
  const std::vector<std::string> lines{
      "Zed",       "berry",        "Cherry", std::string("\xC9") + "clair",
      "Banana",    "apricot",      "Apple",  "Date",
      "Room 10: ", "Room 10: Xylo"};
  ControlledList list;
  const auto add = [&] {
    for (const std::string& line : lines) {
      list.rules.Lines().Add(line);
    }
  };
  add();
  // Sorted after the lines are in, so the rows rely on SetSorted ordering lines already there; the
  // contract sets the mode first and covers the other order.
  list.rules.Lines().SetSorted(row.sorted);
  std::int64_t now = 10000;
  for (const char16_t key : row.keys) {
    if (key == u'|') {
      // In "a|c" the "a" comes at 10100 and the "c" at 10100 + kPauseMs. Cherry is expected, so a
      // gap of exactly the pause must already start a new prefix.
      now += marrowick::TypeAhead::kPauseMs - 100;  // with the next key's 100: the pause exactly
      continue;
    }
    if (key == u'#') {
      // The batch drops the old lines and lasts until the `continue` leaves this block, after the
      // new ones are in. It adds no time, so in "d#a" the keys are still 100 ms apart and only the
      // replaced lines can explain the new prefix.
      const marrowick::LineList::Batch batch(list.rules.Lines());
      add();
      continue;
    }
    now += 100;
    if (key == u'\b') {
      list.controller.OnKey(Key::kBackspace, {}, u"\b", now);
    } else {
      list.controller.OnKey(Key::kOther, {}, std::u16string_view(&key, 1), now);
    }
  }
  if (row.selected.empty()) {
    EXPECT_EQ(list.view.selected, -1);
  } else {
    // Stops here when nothing is selected, so that Line is not asked for row -1.
    ASSERT_GE(list.view.selected, 0);
    EXPECT_EQ(list.rules.Lines().Line(list.view.selected), row.selected);
  }
}

// "be" selects berry, "b" Banana, and an empty prefix Apple: each way a
// Backspace could go wrong selects another line. "Room 10: " is shorter than
// the typed text and sorts right before the line asked for.
INSTANTIATE_TEST_SUITE_P(
    Keys, TypeAheadKeysTest,
    testing::Values(TypeRow{"FirstLetter", true, u"b", "Banana"},
                    TypeRow{"PrefixInAnyCase", true, u"BE", "berry"},
                    TypeRow{"PrefixGrows", true, u"apr", "apricot"},
                    TypeRow{"NoMatchKeepsTheSelection", true, u"ax", "Apple"},
                    TypeRow{"NoMatchWithNothingSelected", true, u"q", ""},
                    TypeRow{"PauseStartsANewPrefix", true, u"a|c", "Cherry"},
                    TypeRow{"BackspaceTakesBackOneKey", true, u"be\b", "Banana"},
                    TypeRow{"EmptiedPrefixSelectsTheFirstLine", true, u"c\b", "Apple"},
                    TypeRow{"BackspaceAfterAPauseDoesNothing", true, u"c|\b", "Cherry"},
                    TypeRow{"ANewReadStartsANewPrefix", true, u"d#a", "Apple"},
                    TypeRow{"PrefixLongerThanALineItStartsWith", true, u"room 10: x",
                            "Room 10: Xylo"},
                    TypeRow{"CodePageLetter", true, u"\u00E9", std::string("\xC9") + "clair"},
                    TypeRow{"NotInTheCodePage", true, u"\u0436", ""},
                    TypeRow{"SpaceIsTyped", true, u"room ", "Room 10: "},
                    TypeRow{"UnsortedFirstFromTheTop", false, u"b", "berry"},
                    TypeRow{"UnsortedPrefix", false, u"ba", "Banana"}),
    [](const testing::TestParamInfo<TypeRow>& info) { return info.param.name; });

// Which keys the controller takes from the toolkit, and what each does.
struct KeyRow {
  const char* name;
  Key key;
  HeldModifiers held;
  std::u16string text;
  // What OnKey returns: true keeps the key from the toolkit, false lets it go on.
  bool taken;
  // The line selected afterwards (-1: none), and whether it copied.
  int selected;
  bool copied;
  friend void PrintTo(const KeyRow& row, std::ostream* out) { *out << row.name; }
};

class ListKeyTest : public testing::TestWithParam<KeyRow> {};

TEST_P(ListKeyTest, TakesItsOwnKeysOnly) {
  const KeyRow& row = GetParam();
  ControlledList list;
  list.rules.Lines().Add("apple");
  list.rules.Lines().Add("banana");
  list.rules.Lines().Add("c");
  // Starting on row 0 with no clipboard text gives the table its meaning: a selected row of 0 says
  // the key moved nothing, and a clipboard with a value can only come from a copy.
  list.view.SelectRow(0);
  EXPECT_EQ(list.controller.OnKey(row.key, row.held, row.text, 1000), row.taken);
  EXPECT_EQ(list.view.selected, row.selected);
  EXPECT_EQ(list.view.clipboard.has_value(), row.copied);
  EXPECT_FALSE(list.view.shown_menu.has_value());
}

constexpr HeldModifiers kShift{true};
constexpr HeldModifiers kCtrl{false, true};
constexpr HeldModifiers kAlt{false, false, true};
// AltGr arrives as Ctrl and Alt together and types characters on many keyboards, so a key held
// with both must type, while either one alone lets the letter go on. Testing for Ctrl by itself
// would turn AltGr+C into a copy.
constexpr HeldModifiers kAltGr{false, true, true};
constexpr HeldModifiers kMeta{false, false, false, true};

INSTANTIATE_TEST_SUITE_P(
    Keys, ListKeyTest,
    testing::Values(
        KeyRow{"LetterTypes", Key::kOther, {}, u"b", true, 1, false},
        KeyRow{"ShiftedLetterTypes", Key::kOther, kShift, u"B", true, 1, false},
        KeyRow{"AltGrLetterTypes", Key::kOther, kAltGr, u"c", true, 2, false},
        KeyRow{"CtrlLetterGoesOn", Key::kOther, kCtrl, u"b", false, 0, false},
        KeyRow{"AltLetterGoesOn", Key::kOther, kAlt, u"b", false, 0, false},
        KeyRow{"MetaLetterGoesOn", Key::kOther, kMeta, u"b", false, 0, false},
        KeyRow{"ControlCodeGoesOn", Key::kOther, {}, u"\x1B", false, 0, false},
        KeyRow{"SpaceWithoutItsTextIsTaken", Key::kSpace, {}, u"", true, 0, false},
        KeyRow{"CtrlSpaceGoesOn", Key::kSpace, kCtrl, u"", false, 0, false},
        KeyRow{"CtrlCCopies", Key::kC, kCtrl, u"\x03", true, 0, true},
        KeyRow{"CtrlInsertCopies", Key::kInsert, kCtrl, u"", true, 0, true},
        KeyRow{"AltGrCTypes", Key::kC, kAltGr, u"c", true, 2, false},
        KeyRow{"ShiftCtrlCGoesOn", Key::kC, {true, true}, u"", false, 0, false},
        KeyRow{"ArrowGoesOn", Key::kDown, {}, u"", false, 0, false},
        KeyRow{"BackspaceWithNothingTypedGoesOn", Key::kBackspace, {}, u"\b", false, 0, false}),
    [](const testing::TestParamInfo<KeyRow>& info) { return info.param.name; });

// The menu opened from the keyboard opens where the user is: on the selected
// line when it shows, else at the list's corner; from the pointer, at the
// pointer with nothing highlighted.
TEST(ListMenuPlaceTest, OpensAtTheSelectedLineOrTheCornerOrThePointer) {
  ControlledList list;
  for (const char* line : {"a", "b", "c"}) {
    list.rules.Lines().Add(line);
  }
  list.view.SelectRow(2);
  list.controller.OnKey(Key::kF10, kShift, u"", 0);
  // A line is selected, so Copy is enabled and, being the first entry that can be chosen, is the
  // one highlighted.
  EXPECT_EQ(list.view.Highlighted(), 0) << "Shift+F10 opened no menu, or on no entry";
  EXPECT_EQ(list.view.menu_at, (marrowick::ScreenPoint{100, 25}));

  // Leaves rows 0 and 1 in view, so the selected row 2 has no centre and the menu falls back to
  // the corner.
  list.view.rows_in_view = 2;
  list.controller.OnMenu(std::nullopt);
  EXPECT_EQ(list.view.menu_at, (marrowick::ScreenPoint{90, 0})) << "scrolled out of view";

  list.controller.OnMenu(marrowick::ScreenPoint{7, 8});
  EXPECT_EQ(list.view.menu_at, (marrowick::ScreenPoint{7, 8}));
  // -1 is the menu's own value for no entry highlighted; had no menu been shown at all,
  // Highlighted would give -2.
  EXPECT_EQ(list.view.Highlighted(), -1);
}

}  // namespace

namespace list_contract {

// The contract's fixture calls this in SetUp, so each case starts with a new, empty list and no
// clipboard text.
std::unique_ptr<ListDriver> MakeListDriver() {
  return std::make_unique<FakeListDriver>();
}

// CaseName makes each row's name part of the test's name, so the names in kListCases must be
// unique and hold only characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Controller, ListContractTest, testing::ValuesIn(kListCases), CaseName);

}  // namespace list_contract
