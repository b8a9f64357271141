// What the window's list box does with its user's keys and its menu, decided
// here once for every toolkit. A toolkit's list box maps its key events and
// menu requests onto these calls and implements the ListView they drive:
//  - printable text, with no command modifier (keys.h), is type-ahead's
//    (type_ahead.h), Space included; Backspace takes back a key of the prefix
//    being typed, and after the pause goes on to the toolkit as any key;
//  - Ctrl+C and Ctrl+Insert copy the selected line;
//  - Shift+F10, like the Menu key, opens the menu from the keyboard: at the
//    selected line's centre when it shows, else at the list's top-left
//    corner, with its first entry that can be chosen highlighted, so that a
//    screen reader names it; from the pointer it opens at the pointer with
//    nothing highlighted;
//  - a copy runs through the application's one error report, which shows a
//    refusal (Message::kNotEnoughMemoryToCopy).
// Every other key is the toolkit's own (moving, paging).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "window_rules/busy.h"
#include "window_rules/keys.h"
#include "window_rules/list_rules.h"

namespace marrowick {

// A point on the screen, in the toolkit's own pixels.
struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

struct ListMenu {
  std::array<ListMenuEntry, 2> entries;
  // The entry highlighted as the menu opens, or -1 for none.
  int highlighted = -1;
};

// A toolkit's list box, as the controller drives it.
class ListView {
 public:
  // The selected row, or -1.
  virtual int SelectedRow() const = 0;
  // Selects the row, makes it the focused one and scrolls it into view.
  virtual void SelectRow(int row) = 0;
  // Where the row shows on the screen, its centre; nothing when it is not
  // in view.
  virtual std::optional<ScreenPoint> RowCentre(int row) const = 0;
  // The list's top-left corner on the screen.
  virtual ScreenPoint Corner() const = 0;
  // Shows the menu at `at` until it closes: the command chosen, if any.
  virtual std::optional<ListCommand> ShowMenu(const ListMenu& menu, ScreenPoint at) = 0;
  virtual ClipboardText& Clipboard() = 0;
  // Where its commands run.
  virtual CommandHost& Host() = 0;

 protected:
  ~ListView() = default;
};

class ListController {
 public:
  ListController(ListRules& rules, ListView& view) : rules_(rules), view_(view) {}

  // A key going down, with the text it types when the toolkit tells it with
  // the key (empty when it comes apart, as OnText): true when it was taken,
  // false to leave it to the toolkit's own list.
  bool OnKey(Key key, HeldModifiers held, std::u16string_view text, std::int64_t now_ms);
  // Text typed, where the toolkit tells it apart from its key.
  void OnText(std::u16string_view text, HeldModifiers held, std::int64_t now_ms);
  // The menu asked for: from the pointer at `pointer`, or from the keyboard.
  void OnMenu(std::optional<ScreenPoint> pointer);
  // Copy or "Copy all lines".
  void Run(ListCommand command);

 private:
  ListRules& rules_;
  ListView& view_;
};

}  // namespace marrowick
