// ListBox: the window's list of lines, a list view over a compact model of
// code page 1252 byte strings, with a sorted mode and type-ahead.
//
// Sorted mode orders lines case-insensitively on their shown text, ties broken
// by their bytes; line_order.h has the rule.
//
// Filling it the fast way: Clear(), Add() each line, SetSorted(true). Clear()
// opens a batch in which added lines are neither announced one by one nor
// sorted one by one; SetSorted() (or the next turn of the event loop) shows
// them all at once, sorted once, with nothing selected and the first line at
// the top.
//
// Type-ahead: printable keys typed less than 500 ms apart make a prefix, and
// the first line from the top that starts with it (case-insensitively, as in
// the sort) is selected. Backspace takes back the last key; emptying the prefix
// that way selects the first line. A key after a longer pause starts a new
// prefix. When nothing matches the selection stays.
#pragma once

#include <QElapsedTimer>
#include <QListView>
#include <QString>
#include <cstddef>
#include <functional>
#include <string_view>

class QFont;

namespace marrowick {
class LineModel;
}

class ListBox : public QListView {
  Q_OBJECT

 public:
  explicit ListBox(QWidget* parent = nullptr);
  ~ListBox() override;

  // Removes every line: nothing selected, scrolled to the top. The sorted mode
  // stays.
  void Clear();
  // Appends the line, or in sorted mode puts it after the lines that sort with
  // or before it. When the list can't take it (capacity reached, out of
  // memory, or too little left to show the lines) throws roomnames::Error
  // "Unable to insert a line" and the list is as it was.
  void Add(std::string_view line);
  void SetSorted(bool sorted);
  bool Sorted() const;

  int Count() const;
  // The bytes of the line shown in `row` (top to bottom); valid until Clear().
  std::string_view Line(int row) const;

  // How many lines the list takes; by default as many as a row number allows.
  qsizetype Capacity() const;
  // Lowers (or restores) the capacity, up to the default.
  void SetCapacity(qsizetype capacity);

  // Memory held for the lines, in bytes.
  std::size_t AllocatedBytes() const;

  // The row height for a font: its ascent and descent each rounded up to whole
  // pixels, the text cell a hinted rasterizer lays a line out in (14 px for
  // "Courier New" at 11 px).
  static int RowHeight(const QFont& font);

  // Type-ahead: adds the text to the prefix being typed and selects the first
  // line that starts with it.
  void keyboardSearch(const QString& search) override;

  // Milliseconds from any fixed start, for the type-ahead pause; tests replace
  // it to step time without waiting.
  void SetClock(std::function<qint64()> clock);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static constexpr qint64 kTypeAheadPauseMs = 500;

  // Selects, makes current and scrolls to the first line starting with the
  // prefix typed so far.
  void SelectTyped();

  marrowick::LineModel* model_;
  QElapsedTimer elapsed_;
  std::function<qint64()> clock_;
  QString typed_;
  qint64 last_key_ms_ = 0;
};
