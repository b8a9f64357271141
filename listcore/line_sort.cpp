#include "listcore/line_sort.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "listcore/line_order.h"
#include "os/large_array.h"
#include "os/processors.h"
#include "text/codepage.h"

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

// Reserves room for `count` items; false, with nothing reserved, when memory
// runs out.
template <typename T>
bool TryReserve(LargeArray<T>& array, std::size_t count) {
  try {
    array.Reserve(count);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// A line's position in the store and a key of its folded bytes (KeyCode).
#pragma pack(push, 4)
struct Keyed {  // 12 bytes: the scratch adds 12 bytes per line at the peak
  std::uint64_t key;
  Id position;
};
#pragma pack(pop)
static_assert(sizeof(Keyed) == kSortBytesPerLine);

// Calls the pulse every kPulseEvery + 1 steps.
class Stepper {
 public:
  explicit Stepper(const std::function<void()>& pulse) : pulse_(&pulse) {}
  void Step(std::size_t steps = 1) {
    stepped_ += steps;
    if (stepped_ > kPulseEvery) {
      stepped_ = 0;
      Pulse(*pulse_);
    }
  }

 private:
  const std::function<void()>* pulse_;
  std::size_t stepped_ = 0;
};

// Whether [from, to) is in the order of `less`, looked at in runs of
// kPulseEvery + 1 with a step for each.
template <typename T, typename Less>
bool SortedBy(const T* from, const T* to, Less less, Stepper& stepper) {
  constexpr std::ptrdiff_t kRun = kPulseEvery + 1;
  for (const T* at = from; at != to;) {
    const T* const end = to - at > kRun ? at + kRun : to;
    // A run's last item is compared with the next run's first as well.
    if (!std::is_sorted(at, end == to ? end : end + 1, less)) {
      return false;
    }
    stepper.Step(static_cast<std::size_t>(end - at));
    at = end;
  }
  return true;
}

// How far ahead the lines of a run are fetched while it is keyed.
constexpr std::ptrdiff_t kAhead = 16;

// Runs this short are sorted by insertion: fewer moves than a radix pass.
constexpr std::size_t kInsertionRun = 32;
// Runs this short are sorted by comparing keys: a radix pass over them would
// spend more on its 256 buckets than on the keys.
constexpr std::size_t kComparedRun = 384;

// Whether key byte `digit` (0 the most significant) varies, as `varying`
// (bits set in some key and clear in another) says.
bool Varies(std::uint64_t varying, int digit) {
  return ((varying >> (56 - 8 * digit)) & 0xFF) != 0;
}

// Where one radix pass left its buckets: bucket b is [starts[b], starts[b+1]).
struct Buckets {
  int digit = 8;  // the key byte they were made on; 8: none, the keys tie
  std::array<Keyed*, 257> starts{};
};

// Puts [from, to) into buckets by the first key byte from `digit` on that
// differs among them, in place: each item goes straight to its byte's
// bucket, so no scratch is needed. Bytes where `varying` is 0 are the same in
// every key and skipped; another byte all these keys share costs one
// counting pass.
Buckets Partition(Keyed* from, Keyed* to, int digit, std::uint64_t varying, Stepper& stepper) {
  Buckets buckets;
  const auto count = static_cast<std::size_t>(to - from);
  for (; digit < 8; ++digit) {
    if (!Varies(varying, digit)) {
      continue;
    }
    const int shift = 56 - 8 * digit;
    const auto byte_of = [shift](const Keyed& k) {
      return static_cast<std::size_t>((k.key >> shift) & 0xFF);
    };
    std::array<std::size_t, 256> counts{};
    for (const Keyed* k = from; k != to; ++k) {
      ++counts[byte_of(*k)];
    }
    stepper.Step(count);
    if (counts[byte_of(*from)] == count) {
      continue;  // one bucket: on to the next byte
    }
    std::array<Keyed*, 256> next{};
    Keyed* at = from;
    for (std::size_t b = 0; b < 256; ++b) {
      buckets.starts[b] = next[b] = at;
      at += counts[b];
    }
    buckets.starts[256] = to;
    for (std::size_t b = 0; b < 256; ++b) {
      Keyed* const end = buckets.starts[b + 1];
      while (next[b] != end) {
        Keyed carried = *next[b];
        std::size_t goes = byte_of(carried);
        while (goes != b) {
          std::swap(carried, *next[goes]++);
          goes = byte_of(carried);
        }
        *next[b]++ = carried;
      }
    }
    stepper.Step(count);
    buckets.digit = digit;
    return buckets;
  }
  return buckets;
}

// Orders [from, to) by key, byte `digit` onwards, the bytes before it being
// equal: a most-significant-digit radix sort, down to runs short enough to
// compare. Equal keys end in no particular order: the caller orders those
// runs.
void RadixSortKeys(Keyed* from, Keyed* to, int digit, std::uint64_t varying, Stepper& stepper) {
  const auto count = static_cast<std::size_t>(to - from);
  if (count <= kInsertionRun) {
    for (Keyed* k = from + 1; k < to; ++k) {
      const Keyed moving = *k;
      Keyed* hole = k;
      for (; hole != from && (hole - 1)->key > moving.key; --hole) {
        *hole = *(hole - 1);
      }
      *hole = moving;
    }
    stepper.Step(count);
    return;
  }
  if (count <= kComparedRun) {
    std::sort(from, to, [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    stepper.Step(count * 8);
    return;
  }
  const Buckets buckets = Partition(from, to, digit, varying, stepper);
  if (buckets.digit >= 7) {
    return;
  }
  for (std::size_t b = 0; b < 256; ++b) {
    if (buckets.starts[b + 1] - buckets.starts[b] > 1) {
      RadixSortKeys(buckets.starts[b], buckets.starts[b + 1], buckets.digit + 1, varying, stepper);
    }
  }
}

const std::function<void()>& NoPulse() {
  static const std::function<void()> none;
  return none;
}

// The threads a sort's passes run on: the caller's, which pulses, and helpers
// started once for the whole sort, each waiting for the next pass between
// passes. Starting a thread for each pass cost more than the pass under Wine,
// where a thread's start and end go through its server and every library's
// thread notifications. A pass is `Size()` tasks, each taken by whichever
// thread is free, so a helper that starts late, is held up, or can't be
// started at all (at a limit on threads, in a job object, short of address
// space for its stack) leaves its tasks to the others: fewer threads, the
// same work.
class Team {
 public:
  // Starting helpers stops once it has taken `start_budget`.
  Team(const SortThreads& threads, unsigned size, std::chrono::nanoseconds start_budget,
       const std::function<void()>& pulse, Stepper& here)
      : threads_(threads),
        size_(size),
        start_budget_(start_budget),
        pulse_(pulse),
        here_(here),
        failed_(size) {}
  Team(const Team&) = delete;
  Team& operator=(const Team&) = delete;

  ~Team() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& helper : helpers_) {
      helper.join();
    }
  }

  unsigned Size() const { return size_; }
  // The threads the sort ran on, the caller's included.
  unsigned MostAtOnce() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Runs task(i, steps) for each i below Size(), those the caller takes with
  // the pulsing steps; returns once every task is done, rethrowing the first
  // failure then. Meanwhile the pulse keeps running.
  template <typename Task>
  void Run(const Task& task) {
    const Work work = [&task](unsigned i, Stepper& steps) { task(i, steps); };
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      work_now_ = &work;
      next_ = 0;
      done_ = 0;
    }
    work_.notify_all();
    // The first pass's tasks are there to be taken as each helper starts.
    if (!started_) {
      started_ = true;
      StartHelpers();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (next_ < size_) {
      const unsigned i = next_++;
      lock.unlock();
      Do(work, i, here_);
      lock.lock();
      ++done_;
    }
    // Woken by the last task to finish, not a millisecond later.
    while (done_ < size_) {
      lock.unlock();
      Pulse(pulse_);
      lock.lock();
      finished_.wait_for(lock, std::chrono::milliseconds(1), [&] { return done_ == size_; });
    }
    work_now_ = nullptr;
    lock.unlock();
    for (std::exception_ptr& failure : failed_) {
      if (failure) {
        std::rethrow_exception(std::exchange(failure, nullptr));
      }
    }
  }

 private:
  using Work = std::function<void(unsigned, Stepper&)>;

  void Do(const Work& work, unsigned i, Stepper& steps) {
    try {
      work(i, steps);
    } catch (...) {
      failed_[i] = std::current_exception();
    }
  }

  void StartHelpers() {
    try {
      helpers_.reserve(size_ - 1);
    } catch (const std::bad_alloc&) {
      return;  // nowhere to keep them: the caller takes every task
    }
    const auto began = std::chrono::steady_clock::now();
    for (unsigned i = 1; i < size_; ++i) {
      // Where starting a thread is slow (under Wine, whose server starts
      // them one at a time, each taking memory of its own), the last helpers
      // would come when the work is nearly done.
      if (i > 1 && std::chrono::steady_clock::now() - began > start_budget_) {
        break;
      }
      try {
        auto serve = [this] { Serve(); };
        helpers_.push_back(threads_.start ? threads_.start(serve) : std::thread(serve));
      } catch (const std::system_error&) {
        continue;  // a helper the system won't give: the others take its share
      } catch (const std::bad_alloc&) {
        continue;
      }
      // Starting a thread can take a while where the system is busy.
      Pulse(pulse_);
    }
  }

  // A helper: takes tasks while a pass has some left, then waits for the
  // next pass or the end of the sort.
  void Serve() {
    Stepper quiet(NoPulse());
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return stopping_ || (work_now_ != nullptr && next_ < size_); });
      if (stopping_) {
        return;
      }
      const unsigned i = next_++;
      const Work& work = *work_now_;
      lock.unlock();
      Do(work, i, quiet);
      lock.lock();
      if (++done_ == size_) {
        finished_.notify_one();
      }
    }
  }

  const SortThreads& threads_;
  unsigned size_;
  std::chrono::nanoseconds start_budget_;
  const std::function<void()>& pulse_;
  Stepper& here_;
  std::vector<std::thread> helpers_;
  bool started_ = false;
  std::mutex mutex_;
  std::condition_variable work_;      // a pass to help with, or the end
  std::condition_variable finished_;  // the pass's last task done
  const Work* work_now_ = nullptr;    // the pass's, while it has tasks
  unsigned next_ = 0;                 // the next task to take
  unsigned done_ = 0;                 // tasks done in this pass
  bool stopping_ = false;
  std::vector<std::exception_ptr> failed_;
};

// `per_line` for each of `count` lines, at most the longest time there is.
std::chrono::nanoseconds StartBudget(std::chrono::nanoseconds per_line, std::size_t count) {
  const auto lines = static_cast<std::chrono::nanoseconds::rep>(count);
  return per_line.count() > std::chrono::nanoseconds::max().count() / lines
             ? std::chrono::nanoseconds::max()
             : per_line * lines;
}

// Share `share` of `shares` of `count` items, for passes that go through them
// in order: [first, second).
std::pair<std::size_t, std::size_t> Share(std::size_t count, unsigned share, unsigned shares) {
  const auto at = [&](unsigned s) {
    return static_cast<std::size_t>(std::uint64_t{count} * s / shares);
  };
  return {at(share), at(share + 1)};
}

// Ids and keys are given back this many at a time once done with.
constexpr std::size_t kDiscardEvery = std::size_t{1} << 16;

// Sorts this many lines or more on several threads, each with this many at
// least: below, starting one costs more than it saves.
constexpr std::size_t kSharedFrom = std::size_t{1} << 16;
constexpr std::size_t kLinesPerThread = std::size_t{1} << 14;
constexpr unsigned kMostThreads = 64;  // and so at most 257 buckets
// Each helper maps a stack (8 MiB is Linux's default), and the C library
// keeps a few of those for later threads once they end: so helpers are taken
// only where their stacks, and those kept, still leave the window's reserve.
constexpr std::uint64_t kHelperStackBytes = std::uint64_t{8} << 20;
constexpr std::uint64_t kKeptStacksBytes = std::uint64_t{64} << 20;

// How a key holds a line's bytes: each by the rank of its folded value among
// those of the bytes up to the highest one stored, in as few bits as the
// ranks need. Plain text (ASCII up to 'z', 96 folded values: seven bits) then
// gets nine bytes into a key instead of eight, and fewer keys tie, so fewer
// lines are read again (the README's benchmarks say what it saves). The
// highest byte is found in one quick pass; the exact set of bytes would take
// a step per byte, which cost as much as it saved. Ranks keep the folded
// order, and a byte folding to 0 ranks 0 as the end of a line does, so keys
// order lines as their folded bytes do.
struct KeyCode {
  std::array<std::uint8_t, 256> rank{};  // of each byte, by its folded value
  int bits = 8;                          // per byte
  std::size_t bytes = 8;                 // per key

  // The code for lines of bytes up to `highest`.
  static KeyCode For(std::uint8_t highest) {
    const auto& fold = RoomCodePage().FoldTable();
    std::array<bool, 256> folded{};
    for (std::size_t b = 0; b <= highest; ++b) {
      folded[fold[b]] = true;
    }
    std::array<std::uint8_t, 256> rank_of_folded{};
    unsigned ranks = 0;
    for (std::size_t f = 1; f < 256; ++f) {
      if (folded[f]) {
        rank_of_folded[f] = static_cast<std::uint8_t>(++ranks);
      }
    }
    KeyCode code;
    code.bits = std::max(1, static_cast<int>(std::bit_width(ranks)));
    code.bytes = 64 / static_cast<std::size_t>(code.bits);
    for (std::size_t b = 0; b < 256; ++b) {
      code.rank[b] = rank_of_folded[fold[b]];
    }
    return code;
  }

  // The key of a line's bytes from `offset` on, the first in the highest
  // bits, zeros past its end.
  std::uint64_t KeyAt(std::string_view line, std::size_t offset) const {
    if (line.size() <= offset) {
      return 0;
    }
    const std::size_t end = std::min(line.size(), offset + bytes);
    std::uint64_t key = 0;
    for (std::size_t j = offset; j < end; ++j) {
      key = (key << bits) | rank[static_cast<std::uint8_t>(line[j])];
    }
    const int spare = 64 - static_cast<int>(end - offset) * bits;
    return spare < 64 ? key << spare : 0;
  }
};

// The highest byte of the store's bytes [from, to), a block at a time: every
// line's bytes are at most that of all of them.
std::uint8_t HighestByte(const LineStore& store, std::size_t from, std::size_t to,
                         Stepper& stepper) {
  constexpr std::size_t kBlock = std::size_t{1} << 18;
  std::uint8_t highest = 0;
  for (std::size_t at = from; at < to; at += kBlock) {
    highest = std::max(highest, store.HighestByte(at, std::min(to, at + kBlock)));
    stepper.Step(kBlock / 16);  // a byte is looked at in far less time than a line
  }
  return highest;
}

// How many bytes the lines `ids` start with, alike once folded, as `head`
// does for its length at most.
std::size_t SharedStart(const LineStore& store, std::string_view head, const Id* ids,
                        std::size_t count, Stepper& stepper) {
  const auto& fold = RoomCodePage().FoldTable();
  std::size_t shared = head.size();
  for (std::size_t done = 0; done < count && shared != 0;) {
    const std::size_t end = std::min(count, done + kDiscardEvery);
    for (std::size_t i = done; i < end; ++i) {
      const std::string_view line = store.Line(ids[i]);
      const std::size_t limit = std::min(shared, line.size());
      std::size_t alike = 0;
      while (alike < limit && fold[static_cast<std::uint8_t>(line[alike])] ==
                                  fold[static_cast<std::uint8_t>(head[alike])]) {
        ++alike;
      }
      shared = alike;
    }
    stepper.Step(end - done);
    done = end;
  }
  return shared;
}

// Orders keyed lines of one store, as one thread's share of the work.
class KeyedSort {
 public:
  KeyedSort(const LineStore& store, const KeyCode& code, Stepper& stepper)
      : store_(store), code_(code), stepper_(stepper) {}

  // Keys the lines `ids` from `offset` on into `keyed`, giving back the
  // memory of the ids done with when `discard`; returns which key bits vary
  // (set in some and clear in another).
  std::uint64_t Fill(Id* ids, std::size_t count, Keyed* keyed, std::size_t offset, bool discard) {
    std::uint64_t any = 0;
    std::uint64_t all = ~std::uint64_t{0};
    for (std::size_t done = 0; done < count;) {
      const std::size_t end = std::min(count, done + kDiscardEvery);
      for (std::size_t i = done; i < end; ++i) {
        keyed[i] = {code_.KeyAt(store_.Line(ids[i]), offset), ids[i]};
        any |= keyed[i].key;
        all &= keyed[i].key;
      }
      stepper_.Step(end - done);
      if (discard) {
        DiscardMemory(ids + done, (end - done) * sizeof(Id));
      }
      done = end;
    }
    return any ^ all;
  }

  // Orders [from, to) by key from byte `digit` on, and its lines whose keys
  // tie on their bytes from `offset` on.
  void Sort(Keyed* from, Keyed* to, int digit, std::uint64_t varying, std::size_t offset) {
    RadixSortKeys(from, to, digit, varying, stepper_);
    Refine(from, to, offset);
  }

  // Orders [from, to) by key, equal keys by position: the order of lines
  // whose keys from `offset` on are all there is to them.
  void SortByKey(Keyed* from, Keyed* to, std::uint64_t varying) {
    if (!SortedBy(from, to, ByKey, stepper_)) {
      RadixSortKeys(from, to, 0, varying, stepper_);
    }
  }

  // Lines whose keys tie are sorted on the key of their next bytes, and so
  // on while the lines go on; lines are compared whole only where they tie to
  // their ends. Without the further keys a file of many rooms sharing a
  // number and a name's first letters ("Room 12: Hall 1", "Room 12: Hall
  // 2"...) spent most of its time comparing lines.
  void Refine(Keyed* from, Keyed* to, std::size_t offset) {
    // Lines are read at random: those of lines whose keys tie are asked for
    // a little ahead of their turn, so that the reads overlap.
    Keyed* fetched = from;
    const auto fetch_until = [&](Keyed* low, Keyed* until) {
      fetched = std::max(fetched, low);
      for (until = std::min(until, to); fetched < until; ++fetched) {
        if ((fetched != low && (fetched - 1)->key == fetched->key) ||
            (fetched + 1 != to && (fetched + 1)->key == fetched->key)) {
          store_.Prefetch(fetched->position);
        }
      }
    };
    for (Keyed* run = from; run != to;) {
      fetch_until(run, run + kAhead);
      Keyed* run_end = run + 1;
      while (run_end != to && run_end->key == run->key) {
        ++run_end;
      }
      stepper_.Step(static_cast<std::size_t>(run_end - run));
      if (run_end - run > 1) {
        bool goes_on = false;
        bool copies = true;  // of one line, byte for byte
        std::uint64_t any = 0;
        std::uint64_t all = ~std::uint64_t{0};
        const std::string_view head = store_.Line(run->position);
        for (Keyed* k = run; k != run_end; ++k) {
          fetch_until(k, k + kAhead);
          const std::string_view line = store_.Line(k->position);
          goes_on = goes_on || line.size() > offset;
          copies = copies && line == head;
          k->key = code_.KeyAt(line, offset);
          any |= k->key;
          all &= k->key;
          stepper_.Step();
        }
        if (goes_on) {
          SortByKey(run, run_end, any ^ all);
          Refine(run, run_end, offset + code_.bytes);
        } else if (copies) {  // common: many rooms of one number with one name
          // A read's copies come in the order they were added: nothing to do.
          const auto by_position = [](const Keyed& a, const Keyed& b) {
            return a.position < b.position;
          };
          if (!SortedBy(run, run_end, by_position, stepper_)) {
            std::sort(run, run_end, [&](const Keyed& a, const Keyed& b) {
              stepper_.Step();
              return by_position(a, b);
            });
          }
        } else {
          std::sort(run, run_end, [this](const Keyed& a, const Keyed& b) {
            stepper_.Step();
            const int order = CompareLines(store_.Line(a.position), store_.Line(b.position));
            return order != 0 ? order < 0 : a.position < b.position;
          });
        }
      }
      run = run_end;
    }
  }

  // Puts the positions of `count` keyed lines back into `ids`, giving back
  // the keys' memory as it goes when `discard`.
  void Unkey(Keyed* keyed, std::size_t count, Id* ids, bool discard) {
    for (std::size_t done = 0; done < count;) {
      const std::size_t end = std::min(count, done + kDiscardEvery);
      for (std::size_t i = done; i < end; ++i) {
        // Rows may be read from the pulse meanwhile, while helpers write
        // theirs: each id is written whole.
        std::atomic_ref<Id>(ids[i]).store(keyed[i].position, std::memory_order_relaxed);
      }
      stepper_.Step(end - done);
      if (discard) {
        DiscardMemory(keyed + done, (end - done) * sizeof(Keyed));
      }
      done = end;
    }
  }

  static bool ByKey(const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.position < b.position;
  }

 private:
  const LineStore& store_;
  const KeyCode& code_;
  Stepper& stepper_;
};

// The first key bits the buckets a shared sort hands out are made on: enough
// bins that room lines, alike for their first bytes, still fill many.
constexpr int kBinBits = 16;
constexpr std::size_t kBins = std::size_t{1} << kBinBits;
// Buckets per thread: a few each, so that threads finishing early take more.
constexpr std::size_t kBucketsPerThread = 4;

std::size_t BinOf(std::uint64_t key) {
  return static_cast<std::size_t>(key >> (64 - kBinBits));
}

// The threads of the last keyed sort.
std::atomic<unsigned> last_sort_threads{1};

// Sorts the `count` ids at `first`, keyed with `code` from `shared` on, on
// `team`'s threads. Each thread counts the keys of its share by their first
// bits (in `bins`); the bins made into buckets (`bucket_of`), it keys its
// share again, straight into its place in each bucket: keying twice costs
// less than the memory of holding the keys and the ids at once. Each bucket
// is then sorted by whichever thread is free. The buckets being in key order,
// the sorted buckets are the sorted keys, with no pass to join them; their
// ids go back to `first`.
void SortShared(Id* first, std::size_t count, const LineStore& store, const KeyCode& code,
                std::size_t shared, Keyed* keyed, bool discard, Team& team,
                LargeArray<std::uint32_t>& bins, LargeArray<std::uint16_t>& bucket_of) {
  const unsigned shares = team.Size();
  std::vector<std::uint64_t> any(shares, 0);
  std::vector<std::uint64_t> all(shares, ~std::uint64_t{0});
  team.Run([&](unsigned i, Stepper& steps) {
    const auto [from, to] = Share(count, i, shares);
    std::uint32_t* const counts = bins.data() + std::size_t{i} * kBins;
    std::fill(counts, counts + kBins, 0);
    std::uint64_t share_any = 0;
    std::uint64_t share_all = ~std::uint64_t{0};
    for (std::size_t done = from; done < to;) {
      const std::size_t end = std::min(to, done + kDiscardEvery);
      for (std::size_t j = done; j < end; ++j) {
        const std::uint64_t key = code.KeyAt(store.Line(first[j]), shared);
        ++counts[BinOf(key)];
        share_any |= key;
        share_all &= key;
      }
      steps.Step(end - done);
      done = end;
    }
    any[i] = share_any;
    all[i] = share_all;
  });
  std::uint64_t any_share = 0;
  std::uint64_t all_shares = ~std::uint64_t{0};
  for (unsigned i = 0; i < shares; ++i) {
    any_share |= any[i];
    all_shares &= all[i];
  }
  const std::uint64_t varying = any_share ^ all_shares;
  const auto in_share = [&](unsigned i, std::size_t b) { return bins[std::size_t{i} * kBins + b]; };

  // Neighbouring bins make a bucket until it holds its share of the lines; a
  // bin holding more is a bucket alone.
  const std::size_t target = std::max<std::size_t>(1, count / (kBucketsPerThread * shares));
  std::vector<std::size_t> starts{0};  // bucket c is [starts[c], starts[c + 1])
  std::vector<std::size_t> first_bin{0};
  std::vector<std::size_t> last_bin;
  std::size_t filling = 0;
  for (std::size_t b = 0; b < kBins; ++b) {
    bucket_of[b] = static_cast<std::uint16_t>(last_bin.size());
    for (unsigned i = 0; i < shares; ++i) {
      filling += in_share(i, b);
    }
    if (filling >= target || (b + 1 == kBins && filling > 0)) {
      starts.push_back(starts.back() + filling);
      last_bin.push_back(b);
      first_bin.push_back(b + 1);
      filling = 0;
    }
  }
  const std::size_t buckets = last_bin.size();
  // Where each share's keys of each bucket go: after those of the shares
  // before it, so that a bucket keeps its lines' order.
  std::vector<std::vector<std::size_t>> next(shares, std::vector<std::size_t>(buckets));
  for (std::size_t c = 0; c < buckets; ++c) {
    std::size_t at = starts[c];
    for (unsigned i = 0; i < shares; ++i) {
      next[i][c] = at;
      for (std::size_t b = first_bin[c]; b <= last_bin[c]; ++b) {
        at += in_share(i, b);
      }
    }
  }
  // Given back before the keys take their memory.
  bins.Release();

  team.Run([&](unsigned i, Stepper& steps) {
    const auto [from, to] = Share(count, i, shares);
    std::vector<std::size_t>& to_bucket = next[i];
    for (std::size_t done = from; done < to;) {
      const std::size_t end = std::min(to, done + kDiscardEvery);
      for (std::size_t j = done; j < end; ++j) {
        const std::uint64_t key = code.KeyAt(store.Line(first[j]), shared);
        keyed[to_bucket[bucket_of[BinOf(key)]]++] = {key, first[j]};
      }
      steps.Step(end - done);
      if (discard) {
        DiscardMemory(first + done, (end - done) * sizeof(Id));
      }
      done = end;
    }
  });

  // The biggest buckets first, so that none is left to sort alone at the end.
  std::vector<std::size_t> order(buckets);
  for (std::size_t c = 0; c < buckets; ++c) {
    order[c] = c;
  }
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return starts[a + 1] - starts[a] > starts[b + 1] - starts[b];
  });
  std::atomic<std::size_t> taken{0};
  team.Run([&](unsigned, Stepper& steps) {
    KeyedSort sort(store, code, steps);
    for (std::size_t k = taken++; k < buckets; k = taken++) {
      const std::size_t c = order[k];
      Keyed* const from = keyed + starts[c];
      Keyed* const to = keyed + starts[c + 1];
      // Lines read in order (a file already sorted, or one line over and
      // over) need no sort by key, only their ties looked into.
      if (SortedBy(from, to, KeyedSort::ByKey, steps)) {
        sort.Refine(from, to, shared + code.bytes);
      } else {
        // A bucket of one bin has its first key bytes alike.
        const int digit = first_bin[c] == last_bin[c] ? kBinBits / 8 : 0;
        sort.Sort(from, to, digit, varying, shared + code.bytes);
      }
    }
  });

  team.Run([&](unsigned i, Stepper& steps) {
    const auto [from, to] = Share(count, i, shares);
    KeyedSort(store, code, steps).Unkey(keyed + from, to - from, first + from, discard);
  });
}

}  // namespace

void SortLineIds(Id* first, Id* last, const LineStore& store,
                 const std::function<bool(std::uint64_t bytes)>& scratch_fits,
                 const std::function<void()>& pulse, bool ids_unread, const SortThreads& threads) {
  const auto count = static_cast<std::size_t>(last - first);
  if (count < 2) {
    return;
  }
  // Comparing lines means reading them from all over memory. So the sort is
  // by a key of folded bytes (KeyCode) kept with each line's position in the
  // store, taken after the start every line of the run shares ("Room ");
  // lines are read only to order those whose keys tie, a run of them at a
  // time. The position breaks ties between equal lines: a line added later is
  // stored after, so they keep their order.
  LargeArray<Keyed> keyed;
  if (!scratch_fits(count * sizeof(Keyed)) || !TryReserve(keyed, count)) {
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

  // Big lists are shared out among threads, one per processor at most.
  const unsigned most = threads.most != 0 ? threads.most : UsableProcessors();
  auto size = static_cast<unsigned>(std::min<std::size_t>(
      {most, kMostThreads, count >= kSharedFrom ? count / kLinesPerThread : 1}));
  while (size > 1 &&
         !scratch_fits(count * sizeof(Keyed) + (size - 1) * kHelperStackBytes + kKeptStacksBytes)) {
    size /= 2;
  }
  Stepper here_steps(pulse);
  Team team(threads, std::max(1U, size), StartBudget(threads.start_per_line, count), pulse,
            here_steps);
  const std::string_view head = store.Line(first[0]);
  // Where no one reads the ids meanwhile, the memory of those keyed is given
  // back as the keys take it, and the keys' as the ids come back: at its peak
  // the sort then holds the keys alone.
  const bool discard = ids_unread && count >= kDiscardEvery;
  // The shared sort's counts, in tables of their own so that their memory
  // goes back to the system before the keys take theirs.
  LargeArray<std::uint32_t> bins;
  LargeArray<std::uint16_t> bucket_of;
  if (team.Size() > 1 && TryReserve(bins, std::size_t{team.Size()} * kBins) &&
      TryReserve(bucket_of, kBins)) {
    bins.Extend(bins.capacity());
    bucket_of.Extend(kBins);
    // The start every line shares, and the highest byte stored, which bounds
    // the key's code; each thread looks at its share of both.
    std::vector<std::size_t> shared_of(team.Size());
    std::vector<std::uint8_t> highest_of(team.Size());
    team.Run([&](unsigned i, Stepper& steps) {
      const auto [from, to] = Share(count, i, team.Size());
      shared_of[i] = SharedStart(store, head, first + from, to - from, steps);
      const auto [low, high] = Share(store.Bytes(), i, team.Size());
      highest_of[i] = HighestByte(store, low, high, steps);
    });
    const std::size_t shared = *std::min_element(shared_of.begin(), shared_of.end());
    const KeyCode code = KeyCode::For(*std::max_element(highest_of.begin(), highest_of.end()));
    SortShared(first, count, store, code, shared, keyed.data(), discard, team, bins, bucket_of);
    last_sort_threads = team.MostAtOnce();
    return;
  }
  last_sort_threads = 1;
  const std::size_t shared = SharedStart(store, head, first, count, here_steps);
  const KeyCode code = KeyCode::For(HighestByte(store, 0, store.Bytes(), here_steps));
  KeyedSort here(store, code, here_steps);
  const std::uint64_t varying = here.Fill(first, count, keyed.data(), shared, discard);
  // Lines read in order (a file already sorted, or one line over and over)
  // need no sort by key at all, only their ties looked into.
  if (SortedBy(keyed.begin(), keyed.end(), KeyedSort::ByKey, here_steps)) {
    here.Refine(keyed.begin(), keyed.end(), shared + code.bytes);
  } else {
    here.Sort(keyed.begin(), keyed.end(), 0, varying, shared + code.bytes);
  }
  here.Unkey(keyed.data(), count, first, discard);
}

unsigned LastSortThreads() {
  return last_sort_threads;
}

}  // namespace marrowick
