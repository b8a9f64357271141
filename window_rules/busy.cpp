#include "window_rules/busy.h"

#include <utility>

namespace marrowick {

bool BusyState::HoldClose(std::function<void()> close) {
  if (!IsBusy()) {
    return false;
  }
  held_closes_.push_back(std::move(close));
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
  for (const std::function<void()>& close : std::exchange(held_closes_, {})) {
    close();
  }
}

void BusyState::Poll() {
  const Clock::time_point now = Clock::now();
  if (!IsBusy() || now - last_poll_ < std::chrono::milliseconds(kBusyPollMs)) {
    return;
  }
  last_poll_ = now;
  toolkit_.LetEventsThrough();
}

}  // namespace marrowick
