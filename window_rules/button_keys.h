// The keys the window's push button takes beyond Space, on every toolkit:
// Enter presses it, but only on its own, with no modifier held, so that
// Shift+Enter or Ctrl+Enter stay free; the arrow keys move the focus on to
// the next control (Right, Down) or back to the one before (Left, Up), as in
// a dialog.
#pragma once

#include <cstdint>

#include "window_rules/keys.h"

namespace marrowick {

enum class ButtonKeyAction : std::uint8_t { kNone, kClick, kFocusNext, kFocusPrevious };

constexpr ButtonKeyAction ButtonKey(Key key, HeldModifiers held) {
  switch (key) {
    case Key::kEnter:
      return held.shift || held.control || held.alt ? ButtonKeyAction::kNone
                                                    : ButtonKeyAction::kClick;
    case Key::kRight:
    case Key::kDown:
      return ButtonKeyAction::kFocusNext;
    case Key::kLeft:
    case Key::kUp:
      return ButtonKeyAction::kFocusPrevious;
    default:
      return ButtonKeyAction::kNone;
  }
}

// What a toolkit's button does for these keys.
class ButtonView {
 public:
  virtual void Click() = 0;
  virtual void MoveFocus(bool forward) = 0;

 protected:
  ~ButtonView() = default;
};

// A key going down on the button: true when it was taken, false to leave it
// to the toolkit.
inline bool OnButtonKey(Key key, HeldModifiers held, ButtonView& button) {
  switch (ButtonKey(key, held)) {
    case ButtonKeyAction::kClick:
      button.Click();
      return true;
    case ButtonKeyAction::kFocusNext:
    case ButtonKeyAction::kFocusPrevious:
      button.MoveFocus(ButtonKey(key, held) == ButtonKeyAction::kFocusNext);
      return true;
    case ButtonKeyAction::kNone:
      break;
  }
  return false;
}

}  // namespace marrowick
