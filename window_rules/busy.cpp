#include "window_rules/busy.h"

namespace marrowick {

bool BusyState::EndForClose() {
  if (!IsBusy()) {
    return false;
  }
  toolkit_.EndNow();
  return true;
}

void BusyState::Begin() {
  if (depth_++ == 0) {
    last_poll_ = Clock::now();
    toolkit_.ShowBusy(true);
  }
}

void BusyState::End() {
  if (--depth_ > 0) {
    return;
  }
  toolkit_.ShowBusy(false);
}

void BusyState::Poll() {
  const Clock::time_point now = Clock::now();
  if (!IsBusy() || now - last_poll_ < std::chrono::milliseconds(kBusyPollMs)) {
    return;
  }
  last_poll_ = now;
  toolkit_.LetEventsThrough();
}

CommandHost& DirectHost() {
  class Direct final : public CommandHost, private BusyToolkit {
   public:
    BusyState& Busy() override { return state_; }
    void Report(const std::function<void()>& command) override { command(); }

   private:
    void ShowBusy(bool /*busy*/) override {}
    void LetEventsThrough() override {}
    void EndNow() override {}

    BusyState state_{*this};
  };
  static Direct host;
  return host;
}

}  // namespace marrowick
