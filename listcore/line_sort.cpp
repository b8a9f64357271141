#include "listcore/line_sort.h"

#include <algorithm>
#include <cstddef>
#include <new>
#include <string_view>

#include "listcore/line_order.h"
#include "os/large_array.h"

namespace marrowick {

namespace {

using Id = LineStore::Position;

// Items sorted or compared between pulses, less one.
constexpr std::size_t kPulseEvery = (std::size_t{1} << 14) - 1;

void Pulse(const std::function<void()>& pulse) {
  if (pulse) {
    pulse();
  }
}

}  // namespace

void SortLineIds(Id* first, Id* last, const LineStore& store,
                 const std::function<bool(std::uint64_t bytes)>& scratch_fits,
                 const std::function<void()>& pulse) {
  const auto count = static_cast<std::size_t>(last - first);
  if (count < 2) {
    return;
  }
  // Comparing lines means reading them from all over memory. So the sort is
  // by a key of eight folded bytes kept with each line's position in the run,
  // taken after the start every line of the run shares ("Room "); lines are
  // read only to order those whose keys tie, a run of them at a time, while
  // that run stays in cache. The position breaks ties between equal lines,
  // which keeps them in their order although std::sort is not stable.
#pragma pack(push, 4)
  struct Keyed {  // 12 bytes: the scratch adds 12 bytes per line at the peak
    std::uint64_t key;
    std::uint32_t position;
  };
#pragma pack(pop)
  static_assert(sizeof(Keyed) == kSortBytesPerLine);
  LargeArray<Keyed> keyed;
  try {
    if (scratch_fits(count * sizeof(Keyed))) {
      keyed.Reserve(count);
    }
  } catch (const std::bad_alloc&) {
  }
  if (keyed.capacity() < count) {
    // No room for the scratch: a sort in place, slower but needing nothing.
    // Lines that compare equal are the same bytes; the ids only make their
    // order definite (in a batch, the order they were added in).
    std::size_t compared = 0;
    std::sort(first, last, [&](Id a, Id b) {
      if ((++compared & kPulseEvery) == 0) {
        Pulse(pulse);
      }
      const int order = CompareLines(store.Line(a), store.Line(b));
      return order != 0 ? order < 0 : a < b;
    });
    return;
  }
  keyed.Extend(count);
  const auto& fold = FoldTable();

  const std::string_view head = store.Line(first[0]);
  std::size_t shared = head.size();
  for (const Id* id = first + 1; id != last && shared != 0; ++id) {
    const std::string_view line = store.Line(*id);
    const std::size_t limit = std::min(shared, line.size());
    std::size_t i = 0;
    while (i < limit &&
           fold[static_cast<std::uint8_t>(line[i])] == fold[static_cast<std::uint8_t>(head[i])]) {
      ++i;
    }
    shared = i;
  }

  // Eight folded bytes of a line from `offset` on, zeros past its end.
  const auto key_at = [&fold](std::string_view line, std::size_t offset) {
    std::uint64_t key = 0;
    for (std::size_t j = offset; j < offset + 8; ++j) {
      key = (key << 8) | (j < line.size() ? fold[static_cast<std::uint8_t>(line[j])] : 0);
    }
    return key;
  };
  for (std::size_t i = 0; i < count; ++i) {
    keyed[i] = {key_at(store.Line(first[i]), shared), static_cast<std::uint32_t>(i)};
    if ((i & kPulseEvery) == 0) {
      Pulse(pulse);
    }
  }
  std::size_t compared = 0;  // for the pulse
  const auto by_key = [&](const Keyed& a, const Keyed& b) {
    if ((++compared & kPulseEvery) == 0) {
      Pulse(pulse);
    }
    return a.key != b.key ? a.key < b.key : a.position < b.position;
  };
  const auto by_line = [&](const Keyed& a, const Keyed& b) {
    if ((++compared & kPulseEvery) == 0) {
      Pulse(pulse);
    }
    const int order = CompareLines(store.Line(first[a.position]), store.Line(first[b.position]));
    return order != 0 ? order < 0 : a.position < b.position;
  };
  // Lines read in order (a file already sorted, or one line over and over)
  // need no sort at all.
  if (!std::is_sorted(keyed.begin(), keyed.end(), by_key)) {
    std::sort(keyed.begin(), keyed.end(), by_key);
  }
  // Lines whose keys tie are sorted on their next eight folded bytes, and so
  // on while the lines go on, each run while it is in cache; lines are
  // compared whole only where they tie to their ends. Without the further
  // keys a file of many rooms sharing a number and a name's first letters
  // ("Room 12: Hall 1", "Room 12: Hall 2"...) spent seconds comparing lines.
  // Every pass over the lines pulses too: one over tens of millions of them
  // takes a good part of a second.
  std::size_t stepped = 0;
  const auto step = [&] {
    if ((++stepped & kPulseEvery) == 0) {
      Pulse(pulse);
    }
  };
  const auto refine = [&](const auto& self, Keyed* from, Keyed* to, std::size_t offset) -> void {
    for (Keyed* run = from; run != to;) {
      Keyed* run_end = run + 1;
      while (run_end != to && run_end->key == run->key) {
        ++run_end;
        step();
      }
      if (run_end - run > 1) {
        bool goes_on = false;
        for (Keyed* k = run; k != run_end; ++k) {
          const std::string_view line = store.Line(first[k->position]);
          goes_on = goes_on || line.size() > offset;
          k->key = key_at(line, offset);
          step();
        }
        if (goes_on) {
          if (!std::is_sorted(run, run_end, by_key)) {
            std::sort(run, run_end, by_key);
          }
          self(self, run, run_end, offset + 8);
        } else if (!std::is_sorted(run, run_end, by_line)) {  // often copies of one line
          std::sort(run, run_end, by_line);
        }
      }
      run = run_end;
    }
  };
  refine(refine, keyed.begin(), keyed.end(), shared + 8);
  // The keys are done with: they hold the ids while `first` is rewritten.
  for (std::size_t i = 0; i < count; ++i) {
    keyed[i].key = first[keyed[i].position];
    step();
  }
  for (std::size_t i = 0; i < count; ++i) {
    first[i] = static_cast<Id>(keyed[i].key);
    step();
  }
}

}  // namespace marrowick
