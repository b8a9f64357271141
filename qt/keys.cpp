/*
 * Turns Qt's key codes and modifier flags into the values the shared controllers take, by a table
 * lookup for keys and flag by flag for modifiers.
 */
#include "qt/keys.h"

namespace marrowick::qt {

namespace {

// Return and the keypad's Enter both give kEnter, so the two act alike.
constexpr std::pair<int, Key> kKeys[] = {
    {Qt::Key_Return, Key::kEnter},
    {Qt::Key_Enter, Key::kEnter},
    {Qt::Key_Right, Key::kRight},
    {Qt::Key_Down, Key::kDown},
    {Qt::Key_Left, Key::kLeft},
    {Qt::Key_Up, Key::kUp},
    {Qt::Key_Backspace, Key::kBackspace},
    {Qt::Key_Space, Key::kSpace},
    {Qt::Key_C, Key::kC},
    {Qt::Key_Insert, Key::kInsert},
    {Qt::Key_F10, Key::kF10},
};

}  // namespace

Key KeyOf(int key) {
  return KeyFrom(key, kKeys);
}

HeldModifiers HeldOf(Qt::KeyboardModifiers held) {
  return {held.testFlag(Qt::ShiftModifier), held.testFlag(Qt::ControlModifier),
          held.testFlag(Qt::AltModifier), held.testFlag(Qt::MetaModifier)};
}

}  // namespace marrowick::qt
