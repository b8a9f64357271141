// The list box's rules both windows share: the menu's states, the texts the
// commands copy, the copy refusal, and type-ahead forgotten when the lines go.
#include "window_rules/list_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/messages.h"

namespace {

using marrowick::ListCommand;
using marrowick::ListRules;
using marrowick::MemoryHeadroom;

class NoView final : public marrowick::LineListObserver {
 public:
  void BeginReset() override {}
  void EndReset() override {}
  void BeginInsert(int /*row*/) override {}
  void EndInsert() override {}
};

// Says what the busy state did. Showing the cursor takes longer than the
// busy cadence, so the first look at the clock lets the events through.
class RecordingToolkit final : public marrowick::BusyToolkit {
 public:
  void ShowBusy(bool busy) override {
    said.emplace_back(busy ? "busy" : "idle");
    if (busy) {
      std::this_thread::sleep_for(std::chrono::milliseconds(marrowick::kBusyPollMs + 5));
    }
  }
  void LetEventsThrough() override { said.emplace_back("events"); }
  void EndNow() override { said.emplace_back("ended"); }

  std::vector<std::string> said;
};

class FakeClipboard final : public marrowick::ClipboardText {
 public:
  explicit FakeClipboard(const RecordingToolkit* toolkit = nullptr) : toolkit_(toolkit) {}

  void Put(std::size_t units, const std::function<void(char16_t*)>& write,
           const std::function<void()>& wait) override {
    std::u16string put(units, u'?');
    Note("write");
    write(put.data());
    Note("hand over");
    wait();
    text = put;
  }

  std::optional<std::u16string> text;
  // What the toolkit had been told when the clipboard began each step.
  std::vector<std::pair<std::string, std::vector<std::string>>> steps;

 private:
  void Note(const char* step) {
    if (toolkit_ != nullptr) {
      steps.emplace_back(step, toolkit_->said);
    }
  }

  const RecordingToolkit* toolkit_;
};

struct ListFixture {
  explicit ListFixture(const std::vector<std::string>& lines)
      : rules(view, [this] { return left; }) {
    for (const std::string& line : lines) {
      rules.Lines().Add(line);
    }
  }

  NoView view;
  MemoryHeadroom::Bytes left;
  ListRules rules;
  RecordingToolkit toolkit;
  marrowick::BusyState busy{toolkit};
};

struct MenuRow {
  const char* name;
  std::vector<std::string> lines;
  int selected;
  bool copy, copy_all;
  friend void PrintTo(const MenuRow& row, std::ostream* out) { *out << row.name; }
};

class ListMenuTest : public testing::TestWithParam<MenuRow> {};

TEST_P(ListMenuTest, OffersWhatCanBeCopied) {
  const MenuRow& row = GetParam();
  const ListFixture list(row.lines);
  const auto menu = list.rules.Menu(row.selected);
  EXPECT_EQ(menu[0].command, ListCommand::kCopy);
  EXPECT_EQ(menu[0].text, "Copy");
  EXPECT_TRUE(menu[0].copy_key);
  EXPECT_EQ(menu[0].enabled, row.copy);
  EXPECT_EQ(menu[1].command, ListCommand::kCopyAll);
  EXPECT_EQ(menu[1].text, "Copy all lines");
  EXPECT_FALSE(menu[1].copy_key);
  EXPECT_EQ(menu[1].enabled, row.copy_all);
}

INSTANTIATE_TEST_SUITE_P(
    States, ListMenuTest,
    testing::Values(MenuRow{"EmptyList", {}, -1, false, false},
                    MenuRow{"NothingSelected", {"a", "b"}, -1, false, true},
                    MenuRow{"LineSelected", {"a", "b"}, 1, true, true},
                    MenuRow{"SelectionPastTheLines", {"a", "b"}, 2, false, true}),
    [](const testing::TestParamInfo<MenuRow>& info) { return info.param.name; });

struct CopyRow {
  const char* name;
  std::vector<std::string> lines;
  ListCommand command;
  int selected;
  std::optional<std::u16string> copied;  // nothing: the clipboard is left alone
  friend void PrintTo(const CopyRow& row, std::ostream* out) { *out << row.name; }
};

class ListCopyTest : public testing::TestWithParam<CopyRow> {};

TEST_P(ListCopyTest, PutsTheLinesAsText) {
  const CopyRow& row = GetParam();
  ListFixture list(row.lines);
  FakeClipboard clipboard;
  list.rules.Run(row.command, row.selected, clipboard, list.busy);
  EXPECT_EQ(clipboard.text, row.copied);
}

const std::u16string kEnd(marrowick::kLineEnd);

INSTANTIATE_TEST_SUITE_P(
    Texts, ListCopyTest,
    testing::Values(
        CopyRow{"CopyTheSelectedLine",
                {"Room 01: Hall", "Room 02: Den"},
                ListCommand::kCopy,
                1,
                u"Room 02: Den"},
        CopyRow{
            "CodePageCharacters", {"\x80 \xE9\x9C"}, ListCommand::kCopy, 0, u"\u20AC \u00E9\u0153"},
        CopyRow{"ControlCodesAsTheirPictures",
                {std::string("a\0\x01\x7F", 4)},
                ListCommand::kCopy,
                0,
                u"a\u2400\u2401\u2421"},
        CopyRow{"NothingSelectedCopiesNothing", {"a"}, ListCommand::kCopy, -1, std::nullopt},
        CopyRow{"EveryLineWithTheSystemsLineEnd",
                {"b", "", "a\x01"},
                ListCommand::kCopyAll,
                -1,
                u"b" + kEnd + kEnd + u"a\u2401" + kEnd},
        CopyRow{"NoLinesCopyNothing", {}, ListCommand::kCopyAll, -1, std::nullopt}),
    [](const testing::TestParamInfo<CopyRow>& info) { return info.param.name; });

TEST(ListCopyRefusalTest, CopyOfEveryLineTooLargeForTheMemoryLeftChangesNothing) {
  ListFixture list({"Room 01: Hall", "Room 02: Den"});
  FakeClipboard clipboard;
  clipboard.text = u"before";
  list.left.memory = 0;
  try {
    list.rules.Run(ListCommand::kCopyAll, -1, clipboard, list.busy);
    FAIL() << "the copy was not refused";
  } catch (const marrowick::Error& error) {
    EXPECT_STREQ(error.what(), "Not enough memory to copy the lines");
  }
  EXPECT_EQ(clipboard.text, u"before");
  EXPECT_EQ(list.rules.Lines().Count(), 2);
  EXPECT_TRUE(list.toolkit.said.empty()) << "a refused copy went busy";
}

// Millions of lines take seconds to write and to hand over: the copy of every
// line is busy from before the first line is written to after the clipboard
// has the text, and lets the events through as it writes, as a read does.
TEST(ListCopyBusyTest, CopyOfEveryLineRunsBusyAndLetsTheEventsThroughWhileItWrites) {
  const std::vector<std::string> lines(marrowick::kBusyTicksPerLook, "Room 01: Hall");
  ListFixture list(lines);
  FakeClipboard clipboard(&list.toolkit);
  list.rules.Run(ListCommand::kCopyAll, -1, clipboard, list.busy);
  ASSERT_EQ(clipboard.steps.size(), 2U);
  EXPECT_EQ(clipboard.steps[0].second, std::vector<std::string>{"busy"}) << "before the writing";
  EXPECT_EQ(clipboard.steps[1].second, (std::vector<std::string>{"busy", "events"}))
      << "after the writing";
  EXPECT_EQ(list.toolkit.said, (std::vector<std::string>{"busy", "events", "idle"}));
  EXPECT_FALSE(list.busy.IsBusy());
  EXPECT_EQ(clipboard.text->size(), lines.size() * (lines[0].size() + marrowick::kLineEnd.size()));
}

struct ForgetRow {
  const char* name;
  void (*replace)(marrowick::LineList& lines);
  friend void PrintTo(const ForgetRow& row, std::ostream* out) { *out << row.name; }
};

class TypeAheadForgetTest : public testing::TestWithParam<ForgetRow> {};

// "b" then, within the pause, "a": "ba" while the lines stay; once they are
// replaced the "a" starts a prefix of its own.
TEST_P(TypeAheadForgetTest, ReplacedLinesStartANewPrefix) {
  ListFixture list({"ab", "ba"});
  EXPECT_EQ(list.rules.Type(u"b", 1000), 1);
  GetParam().replace(list.rules.Lines());
  EXPECT_EQ(list.rules.Type(u"a", 1100), 0);
  EXPECT_EQ(list.rules.Backspace(1200), std::optional<int>(0));  // back to the empty prefix
}

INSTANTIATE_TEST_SUITE_P(Ways, TypeAheadForgetTest,
                         testing::Values(ForgetRow{"ABatchBegins",
                                                   [](marrowick::LineList& lines) {
                                                     const marrowick::LineList::Batch batch(lines);
                                                     lines.Add("ab");
                                                     lines.Add("ba");
                                                   }},
                                         ForgetRow{"TheListIsCleared",
                                                   [](marrowick::LineList& lines) {
                                                     lines.Clear();
                                                     lines.Add("ab");
                                                     lines.Add("ba");
                                                   }}),
                         [](const testing::TestParamInfo<ForgetRow>& info) {
                           return info.param.name;
                         });

TEST(TypeAheadKeepTest, AddingALineKeepsThePrefix) {
  ListFixture list({"ab", "ba"});
  EXPECT_EQ(list.rules.Type(u"b", 1000), 1);
  list.rules.Lines().Add("bb");
  EXPECT_EQ(list.rules.Type(u"b", 1100), 2);
}

}  // namespace
