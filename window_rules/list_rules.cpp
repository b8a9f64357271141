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
    case ListCommand::kCopy: {
      if (selected_row < 0 || selected_row >= lines_.Shown()) {
        return;
      }
      const std::string_view line = lines_.Line(selected_row);
      clipboard.Put(
          line.size(), [line](char16_t* out) { WriteLineText(line, out); }, wait);
      return;
    }
    case ListCommand::kCopyAll: {
      if (lines_.Shown() == 0) {
        return;
      }
      lines_.CheckRoomForCopy(kMostCopiedUnits);
      const Busy held(busy);
      const int rows = lines_.Shown();
      // TextBytes() counts one byte a line for its end.
      const std::size_t units =
          lines_.TextBytes() + static_cast<std::uint64_t>(rows) * (kLineEnd.size() - 1);
      const auto write = [this, rows, &held](char16_t* out) {
        for (int row = 0; row < rows; ++row) {
          const std::string_view line = lines_.Line(row);
          WriteLineText(line, out);
          out = std::copy(kLineEnd.begin(), kLineEnd.end(), out + line.size());
          held.Tick();
        }
      };
      clipboard.Put(units, write, wait);
      return;
    }
  }
}

}  // namespace marrowick
