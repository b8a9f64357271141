// The push button and the single-line edit box, as the form holds them.
#pragma once

#include "win32/windows_api.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "win32/control.h"
#include "window_rules/button_keys.h"
#include "window_rules/form_controller.h"
#include "window_rules/scaling.h"

// Beyond Space the button takes Enter and the arrow keys
// (window_rules/button_keys.h).
class Button : public marrowick::win32::Control, private marrowick::ButtonView {
 public:
  // Captioned with the stored text.
  void Create(HWND parent, int id, const marrowick::Rect& place,
              const marrowick::win32::StoredControl& stored, HFONT font) override;
  // As a click with the mouse: the button is clicked (OnClick runs), at once.
  void Click() override;

  // Run on a click, by the mouse, the keyboard or Click(); what it throws
  // goes to the application's error report.
  std::function<void()> OnClick;

  std::optional<LRESULT> Reflected(UINT message, WPARAM wparam, LPARAM lparam) override;
  bool PreviewKey(const MSG& message) override;

 private:
  void MoveFocus(bool forward) override;
};

// Entered from the keyboard, the edit box selects its whole text.
class Edit : public marrowick::win32::Control, public marrowick::PathBox {
 public:
  // With the stored text, and no limit on the text's length.
  void Create(HWND parent, int id, const marrowick::Rect& place,
              const marrowick::win32::StoredControl& stored, HFONT font) override;
  // The path, in UTF-8, as names travel through the program.
  std::string Path() const override;
  void SetPath(std::string_view utf8) override;
  void SelectAll() const;

  void EnteredFromKeyboard() override { SelectAll(); }
};
