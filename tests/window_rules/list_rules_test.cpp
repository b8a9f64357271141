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

#include "text/codepage.h"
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

// Says what the busy state did. Showing the cursor and letting the events
// through take longer than the busy cadence, so every look at the clock lets
// them through again.
class RecordingToolkit final : public marrowick::BusyToolkit {
 public:
  void ShowBusy(bool busy) override {
    said.emplace_back(busy ? "busy" : "idle");
    if (busy) {
      Outlast();
    }
  }
  void LetEventsThrough() override {
    said.emplace_back("events");
    Outlast();
  }
  void EndNow() override { said.emplace_back("ended"); }

  std::vector<std::string> said;

 private:
  static void Outlast() {
    std::this_thread::sleep_for(std::chrono::milliseconds(marrowick::kBusyPollMs + 5));
  }
};

// UTF-16 of the basic plane as UTF-8, to hold the two forms of a copy together.
std::string Utf8Of(std::u16string_view text) {
  std::string utf8;
  for (const char16_t c : text) {
    if (c < 0x80) {
      utf8 += static_cast<char>(c);
    } else if (c < 0x800) {
      utf8 += {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    } else {
      utf8 += {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
               static_cast<char>(0x80 | (c & 0x3F))};
    }
  }
  return utf8;
}

// Takes the text in both forms a toolkit may ask for; `text` is the UTF-16
// one, and `utf8` must say the same.
class FakeClipboard final : public marrowick::ClipboardText {
 public:
  explicit FakeClipboard(const RecordingToolkit* toolkit = nullptr) : toolkit_(toolkit) {}

  void Put(const marrowick::CopiedText& copied, const std::function<void()>& wait) override {
    Note("sizes");
    std::u16string put(copied.Utf16Units(), u'?');
    utf8.assign(copied.Utf8Bytes(), '?');
    Note("write");
    copied.WriteUtf16(put.data());
    copied.WriteUtf8(utf8.data());
    Note("hand over");
    wait();
    text = put;
  }

  std::optional<std::u16string> text;
  std::string utf8;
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
  EXPECT_EQ(clipboard.utf8, clipboard.text ? Utf8Of(*clipboard.text) : "") << "the UTF-8 form";
}

const std::u16string kEnd(marrowick::kLineEnd);

// But NUL: a line holds at most 255 bytes.
std::string EveryByte() {
  std::string bytes;
  for (int b = 1; b < 256; ++b) {
    bytes += static_cast<char>(b);
  }
  return bytes;
}

std::u16string EveryByteText() {
  std::u16string text;
  for (int b = 1; b < 256; ++b) {
    text += marrowick::TextChar(marrowick::RoomCodePage().Char(static_cast<std::uint8_t>(b)));
  }
  return text;
}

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
        CopyRow{"EveryByteOfTheCodePage", {EveryByte()}, ListCommand::kCopy, 0, EveryByteText()},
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
  // A look at the clock each kBusyTicksPerLook lines: one as the UTF-8 form
  // is sized, one as each form is written; and the hand-over's wait.
  using Said = std::vector<std::string>;
  ASSERT_EQ(clipboard.steps.size(), 3U);
  EXPECT_EQ(clipboard.steps[0].second, Said{"busy"}) << "before the sizes";
  EXPECT_EQ(clipboard.steps[1].second, (Said{"busy", "events"})) << "before the writing";
  EXPECT_EQ(clipboard.steps[2].second, (Said{"busy", "events", "events", "events"}))
      << "after the writing";
  EXPECT_EQ(list.toolkit.said, (Said{"busy", "events", "events", "events", "events", "idle"}));
  EXPECT_FALSE(list.busy.IsBusy());
  EXPECT_EQ(clipboard.text.value_or(u"").size(),
            lines.size() * (lines[0].size() + marrowick::kLineEnd.size()));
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
