// The list's lines as a Qt model: one row per line, its text converted from the
// code page only when a row is asked for.
//
// A read clears the list and adds up to millions of lines in one go, so
// Clear() starts a batch: lines added during it reach the view all at once
// (one model reset) when SetSorted() or EndBatch() is called, and a sorted
// list sorts them once then instead of inserting each in its place. Count(),
// Line() and FindPrefix() always see every line added, in order. Outside a
// batch each Add() is announced as one inserted row.
//
// The list refuses a line before the process runs out of memory rather than
// after: Linux overcommits, so running out shows as the process being killed,
// not as an allocation failing. Each time the list has grown by a few MiB, or
// before a table grows by a MiB or more, it asks MemoryRoom whether there is
// still room for that much more, for the sort that follows every read, and for
// what the window needs to report the refusal.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "ui/listbox/large_memory.h"
#include "ui/listbox/line_store.h"
#include "ui/listbox/memory_room.h"

namespace marrowick {

// The text a row shows for a line's code page bytes. Control codes would upset
// the row's layout, so they show as their Unicode control pictures (U+2400 +
// code, U+2421 for DEL).
QString ShownText(std::string_view bytes);

class LineModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit LineModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // Removes every line and starts a batch. The sorted mode stays.
  void Clear();
  // Appends the line, or in sorted mode puts it after the lines that sort with
  // or before it. Throws marrowick::Error "Unable to insert a line" when the
  // capacity is reached, memory runs out, or too little would be left for the
  // sort and the window; the list is then as it was.
  void Add(std::string_view line);
  // Switching on sorts the lines, keeping equal ones in their order; switching
  // off leaves them where they are. Either way the batch, if any, ends.
  void SetSorted(bool sorted);
  bool Sorted() const { return sorted_; }

  int Count() const { return static_cast<int>(order_.size()); }
  // The bytes of the line in `row`, top to bottom; valid until the next Add()
  // or Clear().
  std::string_view Line(int row) const;

  // The most lines the list takes: row numbers are ints.
  static qsizetype MaxCapacity();
  qsizetype Capacity() const { return capacity_; }
  // Clamped to [0, MaxCapacity()]. Lines already held stay.
  void SetCapacity(qsizetype capacity);

  // The first row whose line starts with the folded prefix (see line_order.h),
  // or -1. An empty prefix finds row 0 of a list that is not empty.
  int FindPrefix(std::string_view folded_prefix) const;

  bool InBatch() const { return batch_; }
  // Whether ending the batch now means sorting the lines added in it.
  bool BatchSorts() const { return batch_ && sorted_ && settled_ < order_.size(); }
  // Shows the lines of the batch now, if one is open.
  void EndBatch();

  // Memory held for the lines, in bytes.
  std::size_t AllocatedBytes() const;

  // Where the room for more lines is read; tests point it at a made-up tree.
  void SetMemoryRoom(MemoryRoom room);

  // Called now and then while lines are sorted (a few times a millisecond at
  // most), so that whoever waits can keep the window answering. Meanwhile
  // the lines may be read, in their order from before the sort, but not
  // changed.
  void SetPulse(std::function<void()> pulse) { pulse_ = std::move(pulse); }

 private:
  // Lines are known by where they are stored; that is also the order they
  // were added in.
  using Id = LineStore::Position;

  // Whether the room left covers the next step of `step` bytes of lines, a
  // table growth of `growth` bytes of address space, the sort's scratch and
  // the window's reserve. If so the list may grow by `step` before asking
  // again.
  bool HasRoom(std::uint64_t step, std::uint64_t growth);
  // Puts lines added in sorted mode but not yet placed into their places. Kept
  // apart from Add() so that a batch sorts once; const because reading a line
  // is what needs it done.
  void Settle() const;
  void Pulse() const {
    if (pulse_) {
      pulse_();
    }
  }
  // Items sorted or compared between pulses, less one.
  static constexpr std::size_t kPulseEvery = (std::size_t{1} << 14) - 1;
  // Sorts a run of line ids by line, equal lines keeping their order.
  void SortRun(Id* first, Id* last) const;

  LineStore store_;
  // The lines top to bottom. In sorted mode only the first settled_ are in
  // place; the rest were added since and wait for Settle().
  mutable LargeArray<Id> order_;
  mutable std::size_t settled_ = 0;
  mutable bool settling_ = false;
  std::function<void()> pulse_;
  int published_ = 0;  // rows the view knows of
  bool sorted_ = false;
  bool batch_ = false;
  qsizetype capacity_;
  MemoryRoom room_;
  // Bytes the lines may still take before the room is looked at again.
  std::uint64_t allowance_ = 0;
};

}  // namespace marrowick
