// How a command that runs for seconds (a read of millions of rooms) keeps the
// windows answering, the same on every toolkit: it counts its steps, looks at
// the clock every kBusyTicksPerLook of them, and lets the pending events
// through at most every kBusyPollMs: often enough to paint and answer the
// desktop, which would otherwise call the program "not responding", seldom
// enough to cost nothing. Meanwhile the busy cursor shows and input is
// dropped. A request to close a window ends the program there: the command
// may be waiting inside a file system that never answers, and it has nothing
// to save.
#pragma once

#include <chrono>
#include <functional>

#include "roomnames/file_worker.h"

namespace marrowick {

inline constexpr unsigned kBusyTicksPerLook = 4096;
inline constexpr int kBusyPollMs = 50;

// What the toolkit does for a busy command: the cursor and the event pump.
class BusyToolkit {
 public:
  // Shows the busy cursor, or (at the end) the usual one, after letting
  // through what is queued without the input made meanwhile.
  virtual void ShowBusy(bool busy) = 0;
  // Dispatches what is pending except input, which a busy window drops.
  virtual void LetEventsThrough() = 0;
  // Takes the windows down and ends the program with status 0 at once,
  // without unwinding the command or waiting for the threads it waits on.
  virtual void EndNow() = 0;

 protected:
  ~BusyToolkit() = default;
};

// The application's busy state; commands hold a Busy while they run.
class BusyState {
 public:
  explicit BusyState(BusyToolkit& toolkit) : toolkit_(toolkit) {}
  BusyState(const BusyState&) = delete;
  BusyState& operator=(const BusyState&) = delete;

  bool IsBusy() const { return depth_ > 0; }
  // A window's close asked for now: while busy the command is given up and
  // the program ends (BusyToolkit::EndNow), and true is returned where the
  // toolkit lets it return; false means close as usual.
  bool EndForClose();
  // Lets the pending events through if kBusyPollMs have passed since the
  // last time; for work that counts its own steps (a sort's pulse).
  void Poll();
  // Cheap enough to call for every line.
  void Tick() {
    if (++ticks_ % kBusyTicksPerLook == 0) {
      Poll();
    }
  }

 private:
  friend class Busy;
  using Clock = std::chrono::steady_clock;

  void Begin();
  void End();

  BusyToolkit& toolkit_;
  int depth_ = 0;
  unsigned ticks_ = 0;
  Clock::time_point last_poll_;
};

// Held by a command that may run for seconds; commands may nest.
class Busy {
 public:
  explicit Busy(BusyState& state) : state_(state) { state_.Begin(); }
  ~Busy() { state_.End(); }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

  void Tick() const { state_.Tick(); }
  void Poll() const { state_.Poll(); }

 private:
  BusyState& state_;
};

// A thread for a system call that may take seconds (the clipboard taking a
// large text), made while there is room for one: the caller waits, calling
// `wait` (a busy command's Poll) meanwhile. Without a thread, the job runs on
// the caller's. What the job throws is thrown to the caller.
class SlowCallThread {
 public:
  void Run(const std::function<void()>& job, const std::function<void()>& wait) {
    worker_.Run(job, wait);
  }

 private:
  FileWorker worker_;
};

// Where a window's commands run: the application object's busy state and
// its one error report.
class CommandHost {
 public:
  virtual BusyState& Busy() = 0;
  // Runs `command`; what it throws goes to the report.
  virtual void Report(const std::function<void()>& command) = 0;

 protected:
  ~CommandHost() = default;
};

// For a window outside the program's application object (a test's): a busy
// state that shows nothing and lets nothing through, and errors left to the
// caller.
CommandHost& DirectHost();

}  // namespace marrowick
