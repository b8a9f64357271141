// When a window reads the FILE of its command line: the steps it is told to
// take for each way its start can go, and never a second read.
#include "window_rules/start_read.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

using Step = marrowick::StartRead::Step;

enum class Event : std::uint8_t {
  kShownToBeActivated,
  kShownAlone,
  kActive,
  kActiveUnplaced,
  kWaitOver
};

struct StartRow {
  const char* name;
  bool pending;
  std::vector<Event> events;
  std::vector<Step> steps;
  friend void PrintTo(const StartRow& row, std::ostream* out) { *out << row.name; }
};

class StartReadTest : public testing::TestWithParam<StartRow> {};

TEST_P(StartReadTest, TakesTheSteps) {
  const StartRow& row = GetParam();
  marrowick::StartRead start(row.pending);
  std::vector<Step> steps;
  for (const Event event : row.events) {
    switch (event) {
      case Event::kShownToBeActivated:
        steps.push_back(start.Shown(true));
        break;
      case Event::kShownAlone:
        steps.push_back(start.Shown(false));
        break;
      case Event::kActive:
        steps.push_back(start.Activated(true));
        break;
      case Event::kActiveUnplaced:
        steps.push_back(start.Activated(false));
        break;
      case Event::kWaitOver:
        steps.push_back(start.WaitOver());
        break;
    }
  }
  EXPECT_EQ(steps, row.steps);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartReadTest,
    testing::Values(StartRow{"NoFileNothingToDo",
                             false,
                             {Event::kShownToBeActivated, Event::kActive, Event::kWaitOver},
                             {Step::kNone, Step::kNone, Step::kNone}},
                    StartRow{"ActivatedWhereItWasPut",
                             true,
                             {Event::kShownToBeActivated, Event::kActive, Event::kWaitOver,
                              Event::kActive},
                             {Step::kWaitToBeActivated, Step::kRead, Step::kNone, Step::kNone}},
                    StartRow{"NothingActivatesIt",
                             true,
                             {Event::kShownToBeActivated, Event::kWaitOver, Event::kActive},
                             {Step::kWaitToBeActivated, Step::kRead, Step::kNone}},
                    StartRow{"NoWindowManagerReadsAtShow",
                             true,
                             {Event::kShownAlone, Event::kActive},
                             {Step::kRead, Step::kNone}},
                    StartRow{"ActivatedBeforeItIsPlaced",
                             true,
                             {Event::kShownToBeActivated, Event::kActiveUnplaced,
                              Event::kActiveUnplaced, Event::kActive, Event::kWaitOver},
                             {Step::kWaitToBeActivated, Step::kWaitToBePlaced, Step::kNone,
                              Step::kRead, Step::kNone}},
                    StartRow{"NeverSaidWhereItIs",
                             true,
                             {Event::kShownToBeActivated, Event::kActiveUnplaced, Event::kWaitOver},
                             {Step::kWaitToBeActivated, Step::kWaitToBePlaced, Step::kRead}},
                    StartRow{"ShownAgainWaitsNoMore",
                             true,
                             {Event::kShownToBeActivated, Event::kShownToBeActivated},
                             {Step::kWaitToBeActivated, Step::kNone}}),
    [](const testing::TestParamInfo<StartRow>& info) { return info.param.name; });

}  // namespace
