// The stored layout as the Win32 window takes it: Unit1.ui, the layout the Qt
// window loads, turned into a table at build time (cmake/ui_layout.cmake).
#pragma once

#include <array>
#include <string_view>

#include "window_rules/scaling.h"

namespace marrowick::win32 {

struct StoredControl {
  const char* name;
  Rect geometry;
  const char* text;  // UTF-8, as every text of the layout
  const char* accessible_name;
  // Its own font, or nullptr for the form's.
  const char* font_family;
  int font_height;
};

struct StoredForm {
  Rect client;
  struct {
    int x;
    int y;
  } frame;  // the frame's top-left corner on screen, never scaled
  const char* caption;
  const char* font_family;
  int font_height;                        // pixels, at 96 dpi
  int text_height;                        // the font's text height the layout was made with
  std::array<StoredControl, 3> controls;  // in tab order

  // A control the layout must have: asked for at compile time, a missing one
  // fails the build.
  constexpr const StoredControl& Control(std::string_view name) const {
    for (const StoredControl& control : controls) {
      if (name == control.name) {
        return control;
      }
    }
    throw "the stored layout lacks this control";
  }
  // Its place in the tab order.
  constexpr int TabIndex(std::string_view name) const {
    for (int i = 0; i < static_cast<int>(controls.size()); ++i) {
      if (name == controls[static_cast<std::size_t>(i)].name) {
        return i;
      }
    }
    throw "the stored layout lacks this control";
  }
};

}  // namespace marrowick::win32
