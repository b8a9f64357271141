#include "win32/controls.h"

#include "win32/text.h"

namespace {

HWND MakeControl(const wchar_t* window_class, const std::wstring& text, DWORD style, DWORD ex_style,
                 HWND parent, int id, const marrowick::Rect& place, HFONT font) {
  const HWND control = ::CreateWindowExW(
      ex_style, window_class, text.c_str(), WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, place.left,
      place.top, place.width, place.height, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

}  // namespace

void Button::Create(HWND parent, int id, const marrowick::Rect& place, const std::wstring& caption,
                    HFONT font) {
  handle_ = MakeControl(L"BUTTON", caption, BS_PUSHBUTTON, 0, parent, id, place, font);
}

void Button::Click() const {
  ::SendMessageW(handle_, BM_CLICK, 0, 0);
}

void Edit::Create(HWND parent, int id, const marrowick::Rect& place, const std::wstring& text,
                  HFONT font) {
  handle_ = MakeControl(L"EDIT", L"", ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, parent, id, place,
                        font);
  // 0: as long as the system allows, some 2^31 characters.
  ::SendMessageW(handle_, EM_SETLIMITTEXT, 0, 0);
  ::SetWindowTextW(handle_, text.c_str());
}

std::string Edit::Text() const {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(handle_)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
  return marrowick::win32::Utf8(text);
}

void Edit::SetText(std::string_view utf8) {
  ::SetWindowTextW(handle_, marrowick::win32::Wide(utf8).c_str());
}

void Edit::SelectAll() const {
  ::SendMessageW(handle_, EM_SETSEL, 0, -1);
}
