// The keys the window's push button takes beyond Space, on every toolkit:
// Enter presses it, but only on its own, with no modifier held, so that
// Shift+Enter or Ctrl+Enter stay free; the arrow keys move the focus on to
// the next control (Right, Down) or back to the one before (Left, Up), as in
// a dialog.
#pragma once

#include <cstdint>

namespace marrowick {

enum class Key : std::uint8_t { kEnter, kRight, kDown, kLeft, kUp, kOther };

struct HeldModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
};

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
    case Key::kOther:
      break;
  }
  return ButtonKeyAction::kNone;
}

}  // namespace marrowick
