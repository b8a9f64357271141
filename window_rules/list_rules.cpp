#include "window_rules/list_rules.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "text/codepage.h"

namespace marrowick {

namespace {

// The most UTF-16 units a copy may take: what both toolkits' strings and
// their clipboards hold.
constexpr std::uint64_t kMostCopiedUnits = INT_MAX / 2;

}  // namespace

ListRules::ListRules(LineListObserver& view, LineList::Headroom headroom)
    : view_(view), lines_(this, std::move(headroom)) {}

void ListRules::BeginReset() {
  // The lines typed over are going.
  type_ahead_.Clear();
  view_.BeginReset();
}

int ListRules::Type(std::u16string_view text, std::int64_t now_ms) {
  return type_ahead_.Type(text, now_ms, lines_);
}

std::optional<int> ListRules::Backspace(std::int64_t now_ms) {
  return type_ahead_.Backspace(now_ms, lines_);
}

std::array<ListMenuEntry, 2> ListRules::Menu(int selected_row) const {
  return {ListMenuEntry{ListCommand::kCopy, "Copy", true,
                        selected_row >= 0 && selected_row < lines_.Shown()},
          ListMenuEntry{ListCommand::kCopyAll, "Copy all lines", false, lines_.Shown() > 0}};
}

void ListRules::Run(ListCommand command, int selected_row, ClipboardText& clipboard,
                    BusyState& busy) const {
  const auto wait = [&busy] { busy.Poll(); };
  switch (command) {
    case ListCommand::kCopy:
      if (selected_row < 0 || selected_row >= lines_.Shown()) {
        return;
      }
      clipboard.Put(CopiedText(lines_, selected_row, 1, {}, nullptr), wait);
      return;
    case ListCommand::kCopyAll: {
      if (lines_.Shown() == 0) {
        return;
      }
      lines_.CheckRoomForCopy(kMostCopiedUnits);
      const Busy held(busy);
      clipboard.Put(CopiedText(lines_, 0, lines_.Shown(), kLineEnd, &held), wait);
      return;
    }
  }
}

std::size_t CopiedText::Utf16Units() const {
  if (first_row_ == 0 && rows_ == lines_.Count()) {
    // TextBytes() counts one byte a line for its end.
    return lines_.TextBytes() + static_cast<std::uint64_t>(rows_) * line_end_.size() - rows_;
  }
  std::size_t units = 0;
  for (int row = first_row_; row < first_row_ + rows_; ++row) {
    units += lines_.Line(row).size() + line_end_.size();
  }
  return units;
}

void CopiedText::WriteUtf16(char16_t* out) const {
  for (int row = first_row_; row < first_row_ + rows_; ++row) {
    const std::string_view line = lines_.Line(row);
    RoomCodePage().WriteLineText(line, out);
    out = std::copy(line_end_.begin(), line_end_.end(), out + line.size());
    Tick();
  }
}

std::size_t CopiedText::Utf8Bytes() const {
  std::size_t bytes = 0;
  for (int row = first_row_; row < first_row_ + rows_; ++row) {
    bytes += RoomCodePage().LineTextUtf8Size(lines_.Line(row)) + line_end_.size();
    Tick();
  }
  return bytes;
}

void CopiedText::WriteUtf8(char* out) const {
  for (int row = first_row_; row < first_row_ + rows_; ++row) {
    out = RoomCodePage().WriteLineTextUtf8(lines_.Line(row), out);
    // The line ends are ASCII.
    out = std::transform(line_end_.begin(), line_end_.end(), out,
                         [](char16_t c) { return static_cast<char>(c); });
    Tick();
  }
}

}  // namespace marrowick
