// The list's lines: what a list box holds, without the view. Code page 1252
// byte strings, in the order they were added or, in sorted mode, in the order
// of line_order.h; up to as many as a row number (an int) counts.
//
// A read clears the list and adds up to millions of lines in one go, so it
// works in a batch (Batch below): lines added during it are announced all at
// once, as one reset, when it ends, and a sorted list sorts them once then
// instead of inserting each in its place. Count(), Line() and FindPrefix()
// always see every line added, in order. Outside a batch each Add() is
// announced as one inserted row.
//
// The list refuses a line before the process runs out of memory rather than
// after: where the system overcommits, running out shows as the process being
// killed, not as an allocation failing. Each time the list has grown by a few
// MiB, or before a table grows by a MiB or more, it asks the memory headroom
// (os/memory_headroom.h) whether there is still room for that much more, for
// the sort that follows every read, and for what the window needs to report
// the refusal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "listcore/line_store.h"
#include "os/large_array.h"
#include "os/memory_headroom.h"

namespace marrowick {

// Told what changed, so that a view can follow; each Begin is followed by its
// End. During a reset the rows are being replaced, so none may be read.
class LineListObserver {
 public:
  virtual void BeginReset() = 0;
  virtual void EndReset() = 0;
  // One row is about to be inserted at `row`.
  virtual void BeginInsert(int row) = 0;
  virtual void EndInsert() = 0;

 protected:
  ~LineListObserver() = default;
};

class LineList {
 public:
  using Headroom = std::function<MemoryHeadroom::Bytes()>;

  // `headroom` says how much more memory the process can take; by default the
  // system's figures. Tests give their own.
  explicit LineList(LineListObserver* observer = nullptr, Headroom headroom = {});
  LineList(const LineList&) = delete;
  LineList& operator=(const LineList&) = delete;

  // Removes every line, announced as a reset. The sorted mode stays.
  void Clear();
  // Appends the line, or in sorted mode puts it after the lines that sort with
  // or before it. Throws marrowick::Error with Message::kUnableToInsertLine when the
  // capacity is reached, memory runs out, or too little would be left for the
  // sort and the window; the list is then as it was.
  void Add(std::string_view line);
  // Switching on sorts the lines, keeping equal ones in their order; switching
  // off leaves them where they are. Either way an open batch ends.
  void SetSorted(bool sorted);
  bool Sorted() const { return sorted_; }

  // Lines held, and of them the rows the observer has been told of (fewer
  // only while a batch is open).
  int Count() const { return static_cast<int>(order_.size()); }
  int Shown() const { return shown_; }
  // The bytes of the line in `row`, top to bottom; valid until the next Add()
  // or Clear().
  std::string_view Line(int row) const;
  // All the lines' bytes, each with one byte more (a line end, say).
  std::uint64_t TextBytes() const;

  // The first row whose line starts with the folded prefix (see line_order.h),
  // or -1. An empty prefix finds row 0 of a list that is not empty.
  int FindPrefix(std::string_view folded_prefix) const;

  // Clears the list and holds back announcements until it ends, on every way
  // out: then the lines added (sorted, in sorted mode) are announced at once.
  // Sorting millions of lines takes a while; the pulse runs meanwhile.
  class Batch {
   public:
    explicit Batch(LineList& list);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    LineList& list_;
  };

  // Whether `bytes` more (a copy of the lines, say) can be taken now and still
  // leave what a refusal's report needs.
  bool Affords(std::uint64_t bytes) const;
  // Before a copy of every line, a line end each, for the clipboard: throws
  // marrowick::Error with Message::kNotEnoughMemoryToCopy when it would not
  // fit. It takes five bytes a byte (the text in UTF-16, the clipboard's copy
  // of it, a UTF-8 one for whoever pastes), and its UTF-16 characters must
  // stay under `most_chars`, the most the caller's text type holds.
  void CheckRoomForCopy(std::uint64_t most_chars) const;

  // Called now and then while lines are sorted (a few times a millisecond at
  // most), so that whoever waits can keep the window answering. Meanwhile
  // the lines may be read but not changed, and rows may be read in an order
  // that is neither the old nor the new one (the sort without scratch moves
  // them in place). A batch's lines are sorted before the observer hears of
  // them, so a view reads none of them then.
  void SetPulse(std::function<void()> pulse) { pulse_ = std::move(pulse); }

  // The most lines the list takes, and a lower one for tests: lines already
  // held stay.
  static int MaxCapacity();
  int Capacity() const { return capacity_; }
  void SetCapacity(int capacity);

  // Memory held for the lines, in bytes.
  std::size_t AllocatedBytes() const;

 private:
  // Lines are known by where they are stored; that is also the order they
  // were added in.
  using Id = LineStore::Position;

  // Shows the lines added since Batch began.
  void EndBatch();
  // Whether the headroom covers the next step of `step` bytes of lines, a
  // table growth of `growth` bytes of address space, the sort's scratch and
  // the window's reserve. If so the list may grow by `step` before asking
  // again.
  bool HasHeadroom(std::uint64_t step, std::uint64_t growth);
  // Puts lines added in sorted mode but not yet placed into their places. Kept
  // apart from Add() so that a batch sorts once; const because reading a line
  // is what needs it done.
  void Settle() const;

  LineListObserver* observer_;
  Headroom headroom_;
  LineStore store_;
  // The lines top to bottom. In sorted mode only the first settled_ are in
  // place; the rest were added since and wait for Settle().
  mutable LargeArray<Id> order_;
  mutable std::size_t settled_ = 0;
  mutable bool settling_ = false;
  std::function<void()> pulse_;
  int shown_ = 0;
  bool sorted_ = false;
  bool batch_ = false;
  int capacity_;
  // Bytes the lines may still take before the headroom is looked at again.
  std::uint64_t allowance_ = 0;
};

}  // namespace marrowick
