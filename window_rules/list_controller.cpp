/*
 * Sorts key presses into menu, copy, type-ahead and the toolkit's own; the first match wins, so
 * the order of the tests matters. Rows found by the rules go to the view, which holds the
 * selection, and the controller keeps no state between calls. Copy keys and menu choices meet in
 * Run.
 */
#include "window_rules/list_controller.h"

#include <algorithm>

namespace marrowick {

namespace {

// Text a key types that type-ahead takes: no control codes, C1 ones included.
bool Printable(std::u16string_view text) {
  // One control unit anywhere refuses the whole text; surrogates lie above 0xA0, so two-unit
  // characters pass.
  return !text.empty() && std::none_of(text.begin(), text.end(), [](char16_t c) {
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
  });
}

}  // namespace

bool ListController::OnKey(Key key, HeldModifiers held, std::u16string_view text,
                           std::int64_t now_ms) {
  const bool only_control = held.control && !held.shift && !held.alt && !held.meta;
  if (key == Key::kF10 && held.shift && !held.control && !held.alt && !held.meta) {
    OnMenu(std::nullopt);
    return true;
  }
  if ((key == Key::kC || key == Key::kInsert) && only_control) {
    Run(ListCommand::kCopy);
    return true;
  }
  // Has to follow the copy keys, since Ctrl alone already makes Command() true.
  if (held.Command()) {
    return false;
  }
  if (key == Key::kBackspace) {
    const std::optional<int> row = rules_.Backspace(now_ms);
    // A row of -1 still takes the key but leaves the selection alone; no value at all leaves the
    // key to the toolkit.
    if (row && *row >= 0) {
      view_.SelectRow(*row);
    }
    return row.has_value();
  }
  if (Printable(text)) {
    OnText(text, held, now_ms);
    return true;
  }
  // Space's character is type-ahead's, whether it comes with the key or
  // after it; the toolkit's list would select a row with the key.
  return key == Key::kSpace;
}

void ListController::OnText(std::u16string_view text, HeldModifiers held, std::int64_t now_ms) {
  if (Printable(text) && !held.Command()) {
    if (const int row = rules_.Type(text, now_ms); row >= 0) {
      view_.SelectRow(row);
    }
  }
}

void ListController::OnMenu(std::optional<ScreenPoint> pointer) {
  const int selected = view_.SelectedRow();
  ListMenu menu{rules_.Menu(selected), -1};
  ScreenPoint at;
  if (pointer) {
    at = *pointer;
  } else {
    const auto first = std::find_if(menu.entries.begin(), menu.entries.end(),
                                    [](const ListMenuEntry& entry) { return entry.enabled; });
    // With lines but no selected row, Copy is disabled and entry 1 is highlighted; in an empty
    // list both are disabled and it stays -1.
    if (first != menu.entries.end()) {
      menu.highlighted = static_cast<int>(first - menu.entries.begin());
    }
    const std::optional<ScreenPoint> centre =
        selected >= 0 ? view_.RowCentre(selected) : std::nullopt;
    at = centre.value_or(view_.Corner());
  }
  if (const std::optional<ListCommand> chosen = view_.ShowMenu(menu, at)) {
    Run(*chosen);
  }
}

void ListController::Run(ListCommand command) {
  CommandHost& host = view_.Host();
  host.Report([this, command, &host] {
    rules_.Run(command, view_.SelectedRow(), view_.Clipboard(), host.Busy());
  });
}

}  // namespace marrowick
