// How a command that runs for seconds (a read of millions of rooms) keeps the
// window answering: it counts its steps and looks at the clock every
// kBusyTicksPerLook of them, and lets the pending events through at most every
// kBusyPollMs: often enough to paint and answer the desktop, seldom enough to
// cost nothing. Both windows' busy states follow it.
#pragma once

namespace marrowick {

inline constexpr unsigned kBusyTicksPerLook = 4096;
inline constexpr int kBusyPollMs = 50;

}  // namespace marrowick
