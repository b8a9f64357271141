// What the list tells its view: a read is one reset when it ends, however it
// ends; a line added alone is one row inserted where it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "list_support.h"
#include "listcore/line_list.h"
#include "text/messages.h"

namespace {

using listcore_test::AddAll;
using listcore_test::Lines;
using listcore_test::LinesOf;
using listcore_test::Plenty;
using listcore_test::RecordingObserver;
using listcore_test::SameLines;
using marrowick::LineList;
using Events = std::vector<std::string>;

struct BatchCase {
  std::string name;
  bool sorted;
  // The read stops at a refusal, leaving its batch by the exception.
  bool refused;
  friend void PrintTo(const BatchCase& row, std::ostream* out) { *out << row.name; }
};

class BatchAnnouncementTest : public testing::TestWithParam<BatchCase> {};

TEST_P(BatchAnnouncementTest, ShowsTheLinesReadAsOneResetAtItsEnd) {
  const BatchCase& row = GetParam();
  RecordingObserver observer;
  LineList list(&observer, Plenty());
  observer.list = &list;
  list.SetSorted(row.sorted);
  list.Add("old");
  observer.events.clear();

  bool refused = false;
  try {
    LineList::Batch batch(list);
    if (row.refused) {
      list.SetCapacity(3);
    }
    AddAll(list, {"c", "a", "b", "d"});
  } catch (const marrowick::Error&) {
    refused = true;
  }

  EXPECT_EQ(refused, row.refused);
  const std::string shown = row.refused ? "3" : "4";
  EXPECT_EQ(observer.events, (Events{"BeginReset shown 1", "EndReset shown 0", "BeginReset shown 0",
                                     "EndReset shown " + shown}));
  Lines expected = row.sorted ? Lines{"a", "b", "c", "d"} : Lines{"c", "a", "b", "d"};
  if (row.refused) {
    expected.erase(std::find(expected.begin(), expected.end(), "d"));
  }
  EXPECT_TRUE(SameLines(LinesOf(list), expected));
  EXPECT_EQ(list.Shown(), list.Count());
}

INSTANTIATE_TEST_SUITE_P(Reads, BatchAnnouncementTest,
                         testing::Values(BatchCase{"Unsorted", false, false},
                                         BatchCase{"Sorted", true, false},
                                         BatchCase{"UnsortedLeftByARefusal", false, true},
                                         BatchCase{"SortedLeftByARefusal", true, true}),
                         [](const auto& info) { return info.param.name; });

struct AddCase {
  std::string name;
  bool sorted;
  std::string line;
  int row;
  friend void PrintTo(const AddCase& row, std::ostream* out) { *out << row.name; }
};

class AddAnnouncementTest : public testing::TestWithParam<AddCase> {};

// The view keeps its selection through an insert by the row it is told of:
// a line equal to one held must go after it, or the selection moves to the
// newcomer.
TEST_P(AddAnnouncementTest, AnnouncesOneRowInsertedWhereTheLineShows) {
  const AddCase& row = GetParam();
  RecordingObserver observer;
  LineList list(&observer, Plenty());
  observer.list = &list;
  list.SetSorted(row.sorted);
  AddAll(list, {"c", "a", "b"});
  const Lines before = LinesOf(list);
  observer.events.clear();

  list.Add(row.line);

  EXPECT_EQ(observer.events, (Events{"BeginInsert " + std::to_string(row.row) + " shown 3",
                                     "EndInsert shown 4 [" + row.line + "]"}));
  Lines expected = before;
  expected.insert(expected.begin() + row.row, row.line);
  EXPECT_TRUE(SameLines(LinesOf(list), expected));
}

INSTANTIATE_TEST_SUITE_P(Adds, AddAnnouncementTest,
                         testing::Values(AddCase{"AppendedWhenNotSorted", false, "0", 3},
                                         AddCase{"SortedAfterAnEqualLine", true, "b", 2},
                                         AddCase{"SortedBeforeTheOtherCase", true, "B", 1},
                                         AddCase{"SortedFirst", true, "0", 0},
                                         AddCase{"SortedLast", true, "z", 3}),
                         [](const auto& info) { return info.param.name; });

TEST(ModeAnnouncementTest, SwitchingSortOnIsOneResetAndOffIsNothing) {
  RecordingObserver observer;
  LineList list(&observer, Plenty());
  observer.list = &list;
  AddAll(list, {"c", "a", "b"});
  observer.events.clear();

  list.SetSorted(true);
  EXPECT_EQ(observer.events, (Events{"BeginReset shown 3", "EndReset shown 3"}));
  observer.events.clear();
  list.SetSorted(false);  // the lines stay where they are: nothing to tell
  EXPECT_TRUE(observer.events.empty());
  list.Clear();
  EXPECT_EQ(observer.events, (Events{"BeginReset shown 3", "EndReset shown 0"}));
}

}  // namespace
