// The sort of the list's lines: the order of line_order.h, equal lines kept in
// the order they were added.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "listcore/line_store.h"

namespace marrowick {

// The sort's scratch per line at its peak, in bytes.
inline constexpr std::uint64_t kSortBytesPerLine = 12;

// Which threads a sort may share its work with.
struct SortThreads {
  // At most this many, the caller's included; 0: one per processor this
  // process may run on.
  unsigned most = 0;
  // Starts a thread running `work`, or throws std::system_error when it can't
  // (as std::thread does); empty: std::thread. Called on the sorting thread,
  // once for each helper of a sort. Tests make it fail, or start late.
  std::function<std::thread(std::function<void()> work)> start;
  // No more helpers are started once starting them has taken this long for
  // each line sorted: a thread that starts late costs its memory and brings
  // little. The first helper is always tried.
  std::chrono::nanoseconds start_per_line{2};
};

// Sorts the ids [first, last), each naming a line of `store`, by their lines.
// The ids come in increasing order, as lines added in turn are stored, and
// ids of equal lines stay in that order. The keyed sort takes
// kSortBytesPerLine scratch bytes per id when `scratch_fits(bytes)` agrees;
// otherwise it sorts in place, slower but needing nothing. A big keyed sort
// shares its work with helper threads, started once for the sort and ended
// before it returns, which only read `store`; a helper that can't be started
// or starts late leaves its share to the others. `pulse`, when set, is
// called now and then (a few times a millisecond at most), on the calling
// thread only, so that whoever waits can keep a window answering. When
// `ids_unread`, no one reads the ids until it returns, so their memory is
// given back while the keys hold them.
void SortLineIds(LineStore::Position* first, LineStore::Position* last, const LineStore& store,
                 const std::function<bool(std::uint64_t bytes)>& scratch_fits,
                 const std::function<void()>& pulse, bool ids_unread = false,
                 const SortThreads& threads = {});

// The threads the last keyed sort of this process ran on at once, the
// caller's included.
unsigned LastSortThreads();

}  // namespace marrowick
