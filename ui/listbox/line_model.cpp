#include "ui/listbox/line_model.h"

#include <sys/mman.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <stdexcept>

#include "roomnames/codepage.h"
#include "roomnames/messages.h"
#include "ui/listbox/line_order.h"

namespace marrowick {

namespace {

// Scratch memory for a sort; nullptr when there is none.
template <typename T>
class Scratch {
 public:
  explicit Scratch(std::size_t count) : bytes_(count * sizeof(T)) {
    data_ = static_cast<T*>(bytes_ < kLargeFrom ? ::operator new(bytes_, std::nothrow)
                                                : AllocateLarge(bytes_));
  }
  ~Scratch() {
    if (bytes_ < kLargeFrom) {
      ::operator delete(data_);
    } else {
      FreeLarge(data_, bytes_);
    }
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  T* get() const { return data_; }
  T& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::size_t bytes_;
  T* data_;
};

// Whether the view could still lay out `rows` rows (two ints a row, in tables
// grown by doubling) with memory to spare for what comes after a refusal: the
// report, and painting, whose raster engine starts threads (8 MB of stack
// each) and waits for them forever when they can't start. A list that took the
// address space to the last byte would have the window fail afterwards, where
// nothing can report it. Mapping without access costs address space only,
// which is what runs out under a limit.
bool HasRoomToShow(std::size_t rows) {
  constexpr std::size_t kViewBytesPerRow = 24;
  constexpr std::size_t kSpareBytes = std::size_t{32} << 20;
  const std::size_t bytes = rows * kViewBytesPerRow + kSpareBytes;
  void* probe =
      ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (probe == MAP_FAILED) {
    return false;
  }
  ::munmap(probe, bytes);
  return true;
}

// Lines added between checks of the room left for the view.
constexpr std::size_t kRoomCheckEvery = 1024;

}  // namespace

QString ShownText(std::string_view bytes) {
  QString text = roomnames::FromCodePage(bytes);
  for (QChar& c : text) {
    if (c.unicode() < 0x20) {
      c = QChar(static_cast<char16_t>(0x2400 + c.unicode()));
    } else if (c.unicode() == 0x7F) {
      c = QChar(char16_t{0x2421});
    }
  }
  return text;
}

LineModel::LineModel(QObject* parent) : QAbstractListModel(parent), capacity_(MaxCapacity()) {
  batch_end_.setSingleShot(true);
  batch_end_.setInterval(0);
  connect(&batch_end_, &QTimer::timeout, this, &LineModel::EndBatch);
}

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
  decltype(order_)().swap(order_);
  settled_ = 0;
  published_ = 0;
  endResetModel();
  batch_ = true;
  batch_end_.start();
}

void LineModel::Add(std::string_view line) {
  const auto refuse = [] {
    throw roomnames::Error(roomnames::FormatMessage(roomnames::Message::kUnableToInsertLine));
  };
  if (static_cast<qsizetype>(order_.size()) >= capacity_) {
    refuse();
  }
  if (order_.size() % kRoomCheckEvery == 0 && !HasRoomToShow(order_.size() + kRoomCheckEvery)) {
    refuse();
  }
  Id id = 0;
  try {
    if (order_.size() == order_.capacity()) {
      order_.reserve(std::max<std::size_t>(64, order_.capacity() * 2));
    }
    id = store_.Append(line);
  } catch (const std::bad_alloc&) {
    refuse();
  } catch (const std::length_error&) {
    refuse();
  }
  order_.push_back(id);  // room was made above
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
  batch_end_.stop();
  if (order_.empty()) {
    return;  // Clear() told the view already
  }
  beginResetModel();
  Settle();
  published_ = Count();
  endResetModel();
}

std::size_t LineModel::AllocatedBytes() const {
  return store_.AllocatedBytes() + order_.capacity() * sizeof(Id);
}

void LineModel::Settle() const {
  if (!sorted_ || settled_ == order_.size()) {
    settled_ = order_.size();
    return;
  }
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
  const Scratch<Keyed> keyed(count);
  if (keyed.get() == nullptr) {
    std::stable_sort(first, last, [this](Id a, Id b) {
      return CompareLines(store_.Line(a), store_.Line(b)) < 0;
    });  // copes with no memory to spare
    return;
  }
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

  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view line = store_.Line(first[i]);
    std::uint64_t key = 0;
    for (std::size_t j = shared; j < shared + 8; ++j) {
      key = (key << 8) | (j < line.size() ? fold[static_cast<std::uint8_t>(line[j])] : 0);
    }
    keyed[i] = {key, static_cast<std::uint32_t>(i)};
  }
  Keyed* const end = keyed.get() + count;
  std::sort(keyed.get(), end, [](const Keyed& a, const Keyed& b) {
    return a.key != b.key ? a.key < b.key : a.position < b.position;
  });
  const auto by_line = [this, first](const Keyed& a, const Keyed& b) {
    const int order = CompareLines(store_.Line(first[a.position]), store_.Line(first[b.position]));
    return order != 0 ? order < 0 : a.position < b.position;
  };
  for (Keyed* run = keyed.get(); run != end;) {
    Keyed* run_end = run + 1;
    while (run_end != end && run_end->key == run->key) {
      ++run_end;
    }
    // Runs are often copies of one line, already in order.
    if (run_end - run > 1 && !std::is_sorted(run, run_end, by_line)) {
      std::sort(run, run_end, by_line);
    }
    run = run_end;
  }
  // The keys are done with: they hold the ids while `first` is rewritten.
  for (std::size_t i = 0; i < count; ++i) {
    keyed[i].key = first[keyed[i].position];
  }
  for (std::size_t i = 0; i < count; ++i) {
    first[i] = static_cast<Id>(keyed[i].key);
  }
}

}  // namespace marrowick
