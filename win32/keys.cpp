#include "win32/keys.h"

namespace marrowick::win32 {

namespace {

constexpr std::pair<WPARAM, Key> kKeys[] = {
    {VK_RETURN, Key::kEnter}, {VK_RIGHT, Key::kRight}, {VK_DOWN, Key::kDown},
    {VK_LEFT, Key::kLeft},    {VK_UP, Key::kUp},       {VK_BACK, Key::kBackspace},
    {VK_SPACE, Key::kSpace},  {'C', Key::kC},          {VK_INSERT, Key::kInsert},
    {VK_F10, Key::kF10},
};

}  // namespace

Key KeyOf(WPARAM key) {
  return KeyFrom(key, kKeys);
}

HeldModifiers HeldNow() {
  return {KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), KeyHeld(VK_MENU),
          KeyHeld(VK_LWIN) || KeyHeld(VK_RWIN)};
}

}  // namespace marrowick::win32
