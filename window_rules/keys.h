// The keys the windows' controls act on, named once for every toolkit, and
// the modifiers held with them. Each toolkit maps its own key codes onto
// these and leaves every other key as kOther.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace marrowick {

enum class Key : std::uint8_t {
  kEnter,
  kRight,
  kDown,
  kLeft,
  kUp,
  kBackspace,
  kSpace,
  kC,
  kInsert,
  kF10,
  kOther,
};

struct HeldModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;

  constexpr bool Any() const { return shift || control || alt || meta; }
  // Whether the key is a command rather than text. AltGr reaches Windows
  // programs as Ctrl and Alt together, and what it types is text.
  constexpr bool Command() const { return meta || control != alt; }
};

// A toolkit's key code as a Key, by the toolkit's table of the codes it maps.
template <typename Code, std::size_t kSize>
constexpr Key KeyFrom(Code code, const std::pair<Code, Key> (&table)[kSize]) {
  for (const auto& [native, key] : table) {
    if (native == code) {
      return key;
    }
  }
  return Key::kOther;
}

}  // namespace marrowick
