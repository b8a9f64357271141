#include "ui/listbox/line_model.h"

#include <QScopeGuard>
#include <algorithm>
#include <climits>
#include <new>
#include <stdexcept>
#include <utility>

#include "text/codepage.h"
#include "text/messages.h"
#include "ui/listbox/line_order.h"

namespace marrowick {

namespace {

// What the window still needs once the list has refused a line: the error box
// and its painting, ending the batch, the view, and the huge page each table
// may have just begun. The box took 1.6 MiB more than the full list (offscreen,
// in a 1 GiB group); a real display's buffers, threads' stacks under an address
// space limit and late-loaded fonts take more, so 64 MiB, 6% of such a group.
constexpr std::uint64_t kReserveBytes = std::uint64_t{64} << 20;

// The list looks at the room each time its lines have taken this much more:
// about 200,000 room lines, some 50 ms of filling, while a look reads up to
// seven small files in about 150 us, 0.3% of that time. Being part of what
// must be free, it is also what a refusal may leave unused: under 1% of a
// 1 GiB group.
constexpr std::uint64_t kCheckBytes = std::uint64_t{8} << 20;

// The keyed sort's scratch per line (see SortRun). Every read ends with a
// sort, so it is held back for each line from the start.
constexpr std::uint64_t kSortBytesPerLine = 12;

// Tables growing by less are covered by the reserve.
constexpr std::size_t kCheckGrowthFrom = std::size_t{1} << 20;

[[noreturn]] void Refuse() {
  throw marrowick::Error(marrowick::FormatMessage(marrowick::Message::kUnableToInsertLine));
}

}  // namespace

QString ShownText(std::string_view bytes) {
  QString text = marrowick::FromCodePage(bytes);
  for (QChar& c : text) {
    if (c.unicode() < 0x20) {
      c = QChar(static_cast<char16_t>(0x2400 + c.unicode()));
    } else if (c.unicode() == 0x7F) {
      c = QChar(char16_t{0x2421});
    }
  }
  return text;
}

LineModel::LineModel(QObject* parent) : QAbstractListModel(parent), capacity_(MaxCapacity()) {}

int LineModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : published_;
}

QVariant LineModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= published_ ||
      (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)) {
    return {};
  }
  return ShownText(Line(index.row()));
}

Qt::ItemFlags LineModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) {
    return Qt::NoItemFlags;
  }
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void LineModel::Clear() {
  beginResetModel();
  store_.Clear();
  order_.Release();
  settled_ = 0;
  published_ = 0;
  allowance_ = 0;
  endResetModel();
  batch_ = true;
}

void LineModel::Add(std::string_view line) {
  if (static_cast<qsizetype>(order_.size()) >= capacity_) {
    Refuse();
  }
  // What the line takes: its record, its place in the order, and its share of
  // the sort's scratch.
  const std::uint64_t cost = LineStore::RecordBytes(line.size()) + sizeof(Id) + kSortBytesPerLine;
  const std::uint64_t growth =
      store_.GrowthBytes(line.size()) + order_.GrowthBytes(order_.size() + 1);
  if ((cost > allowance_ || growth >= kCheckGrowthFrom) &&
      !HasRoom(std::max(kCheckBytes, cost), growth)) {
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

  auto row = static_cast<int>(order_.size() - 1);
  if (sorted_) {
    const auto place = std::upper_bound(order_.begin(), order_.end() - 1, id, [this](Id a, Id b) {
      return CompareLines(store_.Line(a), store_.Line(b)) < 0;
    });
    row = static_cast<int>(place - order_.begin());
  }
  beginInsertRows(QModelIndex(), row, row);
  std::rotate(order_.begin() + row, order_.end() - 1, order_.end());
  settled_ = order_.size();
  ++published_;
  endInsertRows();
}

bool LineModel::HasRoom(std::uint64_t step, std::uint64_t growth) {
  const MemoryRoom::Bytes room = room_.Now();
  const std::uint64_t keep = kReserveBytes + kSortBytesPerLine * (order_.size() + 1);
  // Short of room, every line asks again.
  allowance_ = 0;
  if (room.memory < keep + step || room.address_space < keep + step ||
      room.address_space - keep - step < growth) {
    return false;
  }
  allowance_ = step;
  return true;
}

void LineModel::SetSorted(bool sorted) {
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
  beginResetModel();
  sorted_ = true;
  settled_ = 0;
  Settle();
  endResetModel();
}

std::string_view LineModel::Line(int row) const {
  if (row < 0 || row >= Count()) {
    return {};
  }
  Settle();
  return store_.Line(order_[static_cast<std::size_t>(row)]);
}

qsizetype LineModel::MaxCapacity() {
  return INT_MAX;
}

void LineModel::SetCapacity(qsizetype capacity) {
  capacity_ = std::clamp<qsizetype>(capacity, 0, MaxCapacity());
}

int LineModel::FindPrefix(std::string_view folded_prefix) const {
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

void LineModel::EndBatch() {
  if (!batch_) {
    return;
  }
  batch_ = false;
  if (order_.empty()) {
    return;  // Clear() told the view already
  }
  beginResetModel();
  Settle();
  published_ = Count();
  endResetModel();
}

std::size_t LineModel::AllocatedBytes() const {
  return store_.AllocatedBytes() + order_.AllocatedBytes();
}

void LineModel::SetMemoryRoom(MemoryRoom room) {
  room_ = std::move(room);
  allowance_ = 0;
}

void LineModel::Settle() const {
  if (settling_) {
    return;  // read during a pulse: the order stays as it was until done
  }
  if (!sorted_ || settled_ == order_.size()) {
    settled_ = order_.size();
    return;
  }
  settling_ = true;
  const auto done = qScopeGuard([this] { settling_ = false; });
  Id* const first = order_.data();
  Id* const last = first + order_.size();
  Id* const middle = first + settled_;
  SortRun(middle, last);
  // Stable: a line already placed stays before an equal one added later.
  std::inplace_merge(first, middle, last, [this](Id a, Id b) {
    return CompareLines(store_.Line(a), store_.Line(b)) < 0;
  });
  settled_ = order_.size();
}

void LineModel::SortRun(Id* first, Id* last) const {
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
  // Add() held the scratch back, but other memory users may have taken it
  // since; a small one comes out of the reserve.
  LargeArray<Keyed> keyed;
  const std::uint64_t scratch = count * sizeof(Keyed);
  const auto fits = [this, scratch] {
    const MemoryRoom::Bytes room = room_.Now();
    return std::min(room.memory, room.address_space) >= scratch + kReserveBytes / 2;
  };
  try {
    if (scratch < kReserveBytes / 4 || fits()) {
      keyed.Reserve(count);
    }
  } catch (const std::bad_alloc&) {
  }
  if (keyed.capacity() < count) {
    // No room for the scratch: a sort in place, slower but needing nothing.
    // Lines that compare equal are the same bytes; the ids only make their
    // order definite (in a batch, the order they were added in).
    std::size_t compared = 0;
    std::sort(first, last, [this, &compared](Id a, Id b) {
      if ((++compared & kPulseEvery) == 0) {
        Pulse();
      }
      const int order = CompareLines(store_.Line(a), store_.Line(b));
      return order != 0 ? order < 0 : a < b;
    });
    return;
  }
  keyed.Extend(count);
  const auto& fold = FoldTable();

  const std::string_view head = store_.Line(first[0]);
  std::size_t shared = head.size();
  for (const Id* id = first + 1; id != last && shared != 0; ++id) {
    const std::string_view line = store_.Line(*id);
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
    keyed[i] = {key_at(store_.Line(first[i]), shared), static_cast<std::uint32_t>(i)};
    if ((i & kPulseEvery) == 0) {
      Pulse();
    }
  }
  std::size_t compared = 0;  // for the pulse
  const auto by_key = [this, &compared](const Keyed& a, const Keyed& b) {
    if ((++compared & kPulseEvery) == 0) {
      Pulse();
    }
    return a.key != b.key ? a.key < b.key : a.position < b.position;
  };
  const auto by_line = [this, first, &compared](const Keyed& a, const Keyed& b) {
    if ((++compared & kPulseEvery) == 0) {
      Pulse();
    }
    const int order = CompareLines(store_.Line(first[a.position]), store_.Line(first[b.position]));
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
  const auto refine = [&](const auto& self, Keyed* from, Keyed* to, std::size_t offset) -> void {
    for (Keyed* run = from; run != to;) {
      Keyed* run_end = run + 1;
      while (run_end != to && run_end->key == run->key) {
        ++run_end;
      }
      if (run_end - run > 1) {
        bool goes_on = false;
        for (Keyed* k = run; k != run_end; ++k) {
          const std::string_view line = store_.Line(first[k->position]);
          goes_on = goes_on || line.size() > offset;
          k->key = key_at(line, offset);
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
  }
  for (std::size_t i = 0; i < count; ++i) {
    first[i] = static_cast<Id>(keyed[i].key);
  }
}

}  // namespace marrowick
