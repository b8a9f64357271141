// The busy state both windows hold during a long command: the cursor once for
// nested commands, the events let through at its cadence, and a close that
// ends the program there.
#include "window_rules/busy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class RecordingToolkit final : public marrowick::BusyToolkit {
 public:
  void ShowBusy(bool busy) override { said.push_back(busy ? "busy" : "idle"); }
  void LetEventsThrough() override { said.push_back("events"); }
  void EndNow() override { said.push_back("ended"); }

  std::vector<std::string> said;
};

// A close waits for nothing: the command may be stuck in a file system that
// never answers.
TEST(BusyTest, NestedCommandsShowTheCursorOnceAndACloseMeanwhileEndsTheProgram) {
  RecordingToolkit toolkit;
  marrowick::BusyState state(toolkit);
  EXPECT_FALSE(state.EndForClose());
  EXPECT_TRUE(toolkit.said.empty()) << "a close with no command running ended the program";
  {
    const marrowick::Busy outer(state);
    {
      const marrowick::Busy inner(state);
      EXPECT_TRUE(state.EndForClose());
      EXPECT_EQ(toolkit.said, (std::vector<std::string>{"busy", "ended"}));
    }
    EXPECT_TRUE(state.IsBusy());
  }
  EXPECT_FALSE(state.IsBusy());
  EXPECT_EQ(toolkit.said, (std::vector<std::string>{"busy", "ended", "idle"}));
  // Once the command is over a close is an ordinary one again.
  EXPECT_FALSE(state.EndForClose());
}

TEST(BusyTest, LetsEventsThroughAtMostEveryPollPeriodAndOnlyWhileBusy) {
  RecordingToolkit toolkit;
  marrowick::BusyState state(toolkit);
  state.Poll();
  EXPECT_TRUE(toolkit.said.empty());
  const auto begun = std::chrono::steady_clock::now();
  marrowick::Busy busy(state);
  busy.Poll();
  if (std::chrono::steady_clock::now() - begun <
      std::chrono::milliseconds(marrowick::kBusyPollMs)) {
    EXPECT_EQ(toolkit.said, std::vector<std::string>{"busy"});
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(marrowick::kBusyPollMs + 10));
  // Ticks look at the clock only every kBusyTicksPerLook of them.
  for (unsigned i = 1; i < marrowick::kBusyTicksPerLook; ++i) {
    busy.Tick();
  }
  EXPECT_EQ(toolkit.said.back(), "busy");
  busy.Tick();
  EXPECT_EQ(toolkit.said, (std::vector<std::string>{"busy", "events"}));
}

}  // namespace
