#include "listcore/line_list.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

#include "listcore/line_order.h"
#include "listcore/line_sort.h"
#include "text/messages.h"

namespace marrowick {

namespace {

// What the window still needs once the list has refused a line: the error box
// and its painting, ending the batch, the view, and the pages each table may
// have just grown by. The box itself takes little; a real display's buffers,
// threads' stacks under an address space limit and late-loaded fonts take
// more, so this leaves them ample room and a small group most of its memory.
constexpr std::uint64_t kReserveBytes = std::uint64_t{64} << 20;

// Memory, not address space, for the program's own files in the page cache:
// its libraries, fonts and ICU's data, which starting the window charges to its
// group. They count as memory the system may take back, but the program goes
// on reading them: were they pushed out, the group would sit at its limit,
// paging its own code back in.
constexpr std::uint64_t kOwnFilesBytes = std::uint64_t{64} << 20;

// The list looks at the headroom each time its lines have taken this much
// more (about 200,000 room lines): a look, a few small files read, costs
// little beside filling that many. Being part of what must be free, it is also
// what a refusal may leave unused, a small share of even a small group.
constexpr std::uint64_t kCheckBytes = std::uint64_t{8} << 20;

// Tables growing by less are covered by the reserve.
constexpr std::size_t kCheckGrowthFrom = std::size_t{1} << 20;

[[noreturn]] void Refuse() {
  throw Error(FormatMessage(Message::kUnableToInsertLine));
}

LineList::Headroom SystemHeadroom() {
  return [headroom = MemoryHeadroom()] { return headroom.Now(); };
}

}  // namespace

LineList::LineList(LineListObserver* observer, Headroom headroom)
    : observer_(observer),
      headroom_(headroom ? std::move(headroom) : SystemHeadroom()),
      capacity_(MaxCapacity()) {}

void LineList::Clear() {
  if (observer_ != nullptr) {
    observer_->BeginReset();
  }
  store_.Clear();
  order_.Release();
  settled_ = 0;
  shown_ = 0;
  allowance_ = 0;
  if (observer_ != nullptr) {
    observer_->EndReset();
  }
}

void LineList::Add(std::string_view line) {
  if (Count() >= capacity_) {
    Refuse();
  }
  // What the line takes: its record, its place in the order, and its share of
  // the sort's scratch.
  const std::uint64_t cost = LineStore::RecordBytes(line.size()) + sizeof(Id) + kSortBytesPerLine;
  const std::uint64_t growth =
      store_.GrowthBytes(line.size()) + order_.GrowthBytes(order_.size() + 1);
  if ((cost > allowance_ || growth >= kCheckGrowthFrom) &&
      !HasHeadroom(std::max(kCheckBytes, cost), growth)) {
    Refuse();
  }
  Id id = 0;
  try {
    order_.Reserve(order_.size() + 1);
    id = store_.Append(line);
  } catch (const std::bad_alloc&) {
    Refuse();
  } catch (const std::length_error&) {
    Refuse();
  }
  allowance_ -= std::min(cost, allowance_);
  order_.PushBack(id);  // room was made above
  if (batch_) {
    if (!sorted_) {
      settled_ = order_.size();
    }
    return;
  }

  auto row = Count() - 1;
  if (sorted_) {
    const auto place = std::upper_bound(order_.begin(), order_.end() - 1, id, [this](Id a, Id b) {
      return CompareLines(store_.Line(a), store_.Line(b)) < 0;
    });
    row = static_cast<int>(place - order_.begin());
  }
  if (observer_ != nullptr) {
    observer_->BeginInsert(row);
  }
  std::rotate(order_.begin() + row, order_.end() - 1, order_.end());
  settled_ = order_.size();
  ++shown_;
  if (observer_ != nullptr) {
    observer_->EndInsert();
  }
}

bool LineList::HasHeadroom(std::uint64_t step, std::uint64_t growth) {
  const MemoryHeadroom::Bytes left = headroom_();
  const std::uint64_t keep = kReserveBytes + kSortBytesPerLine * (order_.size() + 1);
  // Short of headroom, every line asks again.
  allowance_ = 0;
  if (left.memory < keep + kOwnFilesBytes + step || left.address_space < keep + step ||
      left.address_space - keep - step < growth) {
    return false;
  }
  allowance_ = step;
  return true;
}

bool LineList::Affords(std::uint64_t bytes) const {
  const MemoryHeadroom::Bytes left = headroom_();
  // Before a read's sort the list's own scratch is held back too.
  const std::uint64_t keep =
      kReserveBytes + (sorted_ && settled_ < order_.size() ? kSortBytesPerLine * order_.size() : 0);
  const std::uint64_t memory = left.memory > kOwnFilesBytes ? left.memory - kOwnFilesBytes : 0;
  const std::uint64_t least = std::min(memory, left.address_space);
  return least >= keep && least - keep >= bytes;
}

void LineList::SetSorted(bool sorted) {
  if (sorted == sorted_) {
    EndBatch();
    return;
  }
  if (!sorted) {
    Settle();
    sorted_ = false;
    EndBatch();
    return;
  }
  if (batch_) {
    sorted_ = true;
    settled_ = 0;
    EndBatch();
    return;
  }
  if (observer_ != nullptr) {
    observer_->BeginReset();
  }
  sorted_ = true;
  settled_ = 0;
  Settle();
  if (observer_ != nullptr) {
    observer_->EndReset();
  }
}

std::string_view LineList::Line(int row) const {
  if (row < 0 || row >= Count()) {
    return {};
  }
  Settle();
  // Read whole: during a pulse, the sort's helpers may be writing the ids.
  return store_.Line(
      std::atomic_ref<Id>(order_[static_cast<std::size_t>(row)]).load(std::memory_order_relaxed));
}

void LineList::CheckRoomForCopy(std::uint64_t most_chars) const {
  constexpr std::uint64_t kBytesPerByte = 5;
  const std::uint64_t bytes = TextBytes();
  if (bytes > most_chars || !Affords(kBytesPerByte * bytes)) {
    throw Error(FormatMessage(Message::kNotEnoughMemoryToCopy));
  }
}

std::uint64_t LineList::TextBytes() const {
  // Each record is the line and its one length byte.
  return store_.Bytes();
}

int LineList::MaxCapacity() {
  return INT_MAX;
}

void LineList::SetCapacity(int capacity) {
  capacity_ = std::clamp(capacity, 0, MaxCapacity());
}

int LineList::FindPrefix(std::string_view folded_prefix) const {
  Settle();
  if (sorted_) {
    const auto found = std::lower_bound(order_.begin(), order_.end(), folded_prefix,
                                        [this](Id id, std::string_view prefix) {
                                          return ComparePrefix(store_.Line(id), prefix) < 0;
                                        });
    if (found != order_.end() && ComparePrefix(store_.Line(*found), folded_prefix) == 0) {
      return static_cast<int>(found - order_.begin());
    }
    return -1;
  }
  for (std::size_t row = 0; row < order_.size(); ++row) {
    if (ComparePrefix(store_.Line(order_[row]), folded_prefix) == 0) {
      return static_cast<int>(row);
    }
  }
  return -1;
}

LineList::Batch::Batch(LineList& list) : list_(list) {
  list_.Clear();
  list_.batch_ = true;
}

LineList::Batch::~Batch() {
  list_.EndBatch();
}

void LineList::EndBatch() {
  if (!batch_) {
    return;
  }
  batch_ = false;
  if (order_.empty()) {
    return;  // Clear() told the observer already
  }
  // Sorted before the observer hears of it: meanwhile the view shows what it
  // knew, and reads nothing that moves.
  Settle();
  if (observer_ != nullptr) {
    observer_->BeginReset();
  }
  shown_ = Count();
  if (observer_ != nullptr) {
    observer_->EndReset();
  }
}

std::size_t LineList::AllocatedBytes() const {
  return store_.AllocatedBytes() + order_.AllocatedBytes();
}

void LineList::Settle() const {
  if (settling_) {
    return;  // read during a pulse: the order stays as it was until done
  }
  if (!sorted_ || settled_ == order_.size()) {
    settled_ = order_.size();
    return;
  }
  settling_ = true;
  struct Done {
    bool& settling;
    ~Done() { settling = false; }
  } done{settling_};
  Id* const first = order_.data();
  Id* const last = first + order_.size();
  Id* const middle = first + settled_;
  // Add() held the scratch back, but other memory users may have taken it
  // since; a small one comes out of the reserve.
  const auto scratch_fits = [this](std::uint64_t bytes) {
    if (bytes < kReserveBytes / 4) {
      return true;
    }
    const MemoryHeadroom::Bytes left = headroom_();
    return std::min(left.memory, left.address_space) >= bytes + kReserveBytes / 2;
  };
  // Rows the observer has not been told of are read by no one meanwhile.
  SortLineIds(middle, last, store_, scratch_fits, pulse_,
              settled_ >= static_cast<std::size_t>(shown_));
  // Stable: a line already placed stays before an equal one added later.
  std::inplace_merge(first, middle, last, [this](Id a, Id b) {
    return CompareLines(store_.Line(a), store_.Line(b)) < 0;
  });
  settled_ = order_.size();
}

}  // namespace marrowick
