// The read command both windows run: the list refilled and sorted, busy
// throughout, and on a failure the list as the failure left it.
#include "window_rules/read_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_files.h"
#include "text/messages.h"

namespace {

using testing_support::Block;
using testing_support::TempDir;

class Toolkit final : public marrowick::BusyToolkit {
 public:
  void ShowBusy(bool busy) override { shown.push_back(busy); }
  void LetEventsThrough() override {}
  void EndNow() override {}

  std::vector<bool> shown;
};

std::vector<std::string> Shown(const marrowick::LineList& lines) {
  std::vector<std::string> shown;
  shown.reserve(static_cast<std::size_t>(lines.Shown()));
  for (int row = 0; row < lines.Shown(); ++row) {
    shown.emplace_back(lines.Line(row));
  }
  return shown;
}

class ReadCommandTest : public testing::Test {
 protected:
  TempDir dir_;
  marrowick::FileWorker files_;
  Toolkit toolkit_;
  marrowick::BusyState busy_{toolkit_};
  marrowick::LineList lines_;
};

TEST_F(ReadCommandTest, ReplacesTheLinesSortedAndSaysHowMany) {
  lines_.Add("Room 09: old");
  const std::string path = dir_.Write("rooms.srb", Block({{12, "hall"}, {3, "Den"}, {7, "attic"}}));
  EXPECT_EQ(marrowick::ReadRooms(files_, path, lines_, busy_), "3 rooms listed.");
  EXPECT_EQ(Shown(lines_),
            (std::vector<std::string>{"Room 03: Den", "Room 07: attic", "Room 12: hall"}));
  EXPECT_TRUE(lines_.Sorted());
  EXPECT_EQ(toolkit_.shown, (std::vector<bool>{true, false}));
}

TEST_F(ReadCommandTest, FileThatCannotBeOpenedLeavesTheListUntouched) {
  lines_.Add("b");
  lines_.Add("a");
  const std::string path = testing_support::NameOf(dir_.path() / "missing.srb");
  EXPECT_THROW(marrowick::ReadRooms(files_, path, lines_, busy_), marrowick::OpenError);
  EXPECT_EQ(Shown(lines_), (std::vector<std::string>{"b", "a"}));
  EXPECT_FALSE(lines_.Sorted());
  EXPECT_FALSE(busy_.IsBusy());
}

TEST_F(ReadCommandTest, RefusedLineShowsTheLinesReadBeforeItSorted) {
  lines_.SetSorted(true);  // as every read but the first finds it
  lines_.SetCapacity(2);
  const std::string path = dir_.Write("rooms.srb", Block({{2, "b"}, {1, "a"}, {3, "c"}}));
  try {
    marrowick::ReadRooms(files_, path, lines_, busy_);
    FAIL() << "the third line was not refused";
  } catch (const marrowick::Error& error) {
    EXPECT_STREQ(error.what(), "Unable to insert a line");
  }
  EXPECT_EQ(Shown(lines_), (std::vector<std::string>{"Room 01: a", "Room 02: b"}));
  EXPECT_FALSE(busy_.IsBusy());
}

}  // namespace
