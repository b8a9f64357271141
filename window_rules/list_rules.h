// What the window's list box does, whatever toolkit draws it: it keeps the
// lines (listcore/line_list.h) and type-ahead over them, forgetting what was
// typed whenever the lines are replaced, and has the list's commands: the
// texts Copy and "Copy all lines" put on the clipboard, the menu that offers
// them and when each can be chosen. A toolkit's list box draws the rows,
// turns its keys and clicks into these calls and hands the text to its
// clipboard.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "listcore/line_list.h"
#include "window_rules/busy.h"
#include "window_rules/type_ahead.h"

namespace marrowick {

// Lines go out with the system's own line end.
#ifdef _WIN32
inline constexpr std::u16string_view kLineEnd = u"\r\n";
#else
inline constexpr std::u16string_view kLineEnd = u"\n";
#endif

enum class ListCommand : std::uint8_t { kCopy, kCopyAll };

struct ListMenuEntry {
  ListCommand command;
  std::string_view text;
  // Whether the entry shows the toolkit's copy key (Ctrl+C) beside it.
  bool copy_key;
  bool enabled;
};

// The text a copy gives the clipboard: rows of the list as text
// (text/codepage.h), each followed by `line_end`, written in the form the
// toolkit's clipboard keeps, UTF-16 or UTF-8, straight into its memory. The
// sizes and the writing of millions of rows take a while: they tick `busy`,
// when given.
class CopiedText {
 public:
  CopiedText(const LineList& lines, int first_row, int rows, std::u16string_view line_end,
             const Busy* busy)
      : lines_(lines), first_row_(first_row), rows_(rows), line_end_(line_end), busy_(busy) {}

  std::size_t Utf16Units() const;
  void WriteUtf16(char16_t* out) const;
  std::size_t Utf8Bytes() const;
  void WriteUtf8(char* out) const;

 private:
  void Tick() const {
    if (busy_ != nullptr) {
      busy_->Tick();
    }
  }

  const LineList& lines_;
  int first_row_;
  int rows_;
  std::u16string_view line_end_;
  const Busy* busy_;
};

// A toolkit's clipboard. A hand-over that may take a while calls `wait` now
// and then meanwhile.
class ClipboardText {
 public:
  virtual void Put(const CopiedText& text, const std::function<void()>& wait) = 0;

 protected:
  ~ClipboardText() = default;
};

class ListRules : private LineListObserver {
 public:
  // `view` hears of every change to the lines, to show it.
  explicit ListRules(LineListObserver& view, LineList::Headroom headroom = {});

  LineList& Lines() { return lines_; }
  const LineList& Lines() const { return lines_; }

  // Type-ahead as type_ahead.h has it: the row to select, or -1 when no line
  // matches; Backspace gives nothing when the key is not type-ahead's.
  int Type(std::u16string_view text, std::int64_t now_ms);
  std::optional<int> Backspace(std::int64_t now_ms);

  // The list's menu, in order, with the row selected now (-1: none).
  std::array<ListMenuEntry, 2> Menu(int selected_row) const;
  // Copy puts the selected line on the clipboard, "Copy all lines" every line,
  // each with a line end, as text (text/codepage.h: control codes as their
  // pictures). A copy of every line too large for the memory left is refused
  // with marrowick::Error (Message::kNotEnoughMemoryToCopy), and the
  // clipboard is as it was. Nothing to copy does nothing. "Copy all lines"
  // runs busy (busy.h), as a read does: the text of millions of lines takes
  // a while to write and to hand over.
  void Run(ListCommand command, int selected_row, ClipboardText& clipboard, BusyState& busy) const;

 private:
  void BeginReset() override;
  void EndReset() override { view_.EndReset(); }
  void BeginInsert(int row) override { view_.BeginInsert(row); }
  void EndInsert() override { view_.EndInsert(); }

  LineListObserver& view_;
  LineList lines_;
  TypeAhead type_ahead_;
};

}  // namespace marrowick
