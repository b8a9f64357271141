// The push button and the single-line edit box, as the form holds them.
#pragma once

#include "win32/windows_api.h"

#include <string>
#include <string_view>

#include "window_rules/scaling.h"

class Button {
 public:
  void Create(HWND parent, int id, const marrowick::Rect& place, const std::wstring& caption,
              HFONT font);
  HWND Handle() const { return handle_; }
  // As a click with the mouse: the parent hears BN_CLICKED, at once.
  void Click() const;

 private:
  HWND handle_ = nullptr;
};

class Edit {
 public:
  // No limit on the text's length.
  void Create(HWND parent, int id, const marrowick::Rect& place, const std::wstring& text,
              HFONT font);
  HWND Handle() const { return handle_; }
  // UTF-8, as names travel through the program.
  std::string Text() const;
  void SetText(std::string_view utf8);
  void SelectAll() const;

 private:
  HWND handle_ = nullptr;
};
