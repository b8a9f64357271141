// When a window reads the FILE named on its command line: once it is first
// active and where the window manager put it, so that the file's error box
// opens over it and takes the focus from it. A window nothing activates (no
// window manager, or started from a program in the background) reads once it
// shows, or once it has waited kActivationWaitMs for activation; a manager
// that never says where it put the window is waited for kPlaceWaitMs.
#pragma once

#include <cstdint>

namespace marrowick {

class StartRead {
 public:
  static constexpr int kActivationWaitMs = 3000;
  static constexpr int kPlaceWaitMs = 500;

  // What the window does next.
  enum class Step : std::uint8_t {
    kNone,
    kRead,               // read the file now (once the event at hand is done)
    kWaitToBeActivated,  // call WaitOver() after kActivationWaitMs
    kWaitToBePlaced,     // call WaitOver() after kPlaceWaitMs
  };

  // `pending`: a FILE was named.
  explicit StartRead(bool pending) : pending_(pending) {}

  // The window shows; `activated_later`: something will activate it.
  Step Shown(bool activated_later) {
    if (!pending_ || shown_) {
      return Step::kNone;
    }
    shown_ = true;
    return activated_later ? Step::kWaitToBeActivated : Read();
  }
  // The window is active; `placed`: it is where the manager put it.
  Step Activated(bool placed) {
    if (!pending_) {
      return Step::kNone;
    }
    if (placed) {
      return Read();
    }
    if (waiting_for_place_) {
      return Step::kNone;
    }
    waiting_for_place_ = true;
    return Step::kWaitToBePlaced;
  }
  Step WaitOver() { return pending_ ? Read() : Step::kNone; }

 private:
  Step Read() {
    pending_ = false;
    return Step::kRead;
  }

  bool pending_;
  bool shown_ = false;
  bool waiting_for_place_ = false;
};

}  // namespace marrowick
