#include "win32/controls.h"

#include "win32/application.h"
#include "win32/text.h"

void Button::Create(HWND parent, int id, const marrowick::Rect& place, const std::wstring& caption,
                    HFONT font) {
  CreateHandle(L"BUTTON", caption.c_str(), WS_TABSTOP | BS_PUSHBUTTON, 0, parent, id, place);
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void Button::Click() const {
  ::SendMessageW(Handle(), BM_CLICK, 0, 0);
}

std::optional<LRESULT> Button::Reflected(UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED && OnClick) {
    Application::Handle(OnClick);
    return 0;
  }
  return std::nullopt;
}

void Edit::Create(HWND parent, int id, const marrowick::Rect& place, const std::wstring& text,
                  HFONT font) {
  CreateHandle(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, parent, id,
               place);
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // 0: as long as the system allows, some 2^31 characters.
  ::SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
  ::SetWindowTextW(Handle(), text.c_str());
}

std::string Edit::Text() const {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(Handle())) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(Handle(), text.data(), static_cast<int>(text.size()))));
  return marrowick::win32::Utf8(text);
}

void Edit::SetText(std::string_view utf8) {
  ::SetWindowTextW(Handle(), marrowick::win32::Wide(utf8).c_str());
}

void Edit::SelectAll() const {
  ::SendMessageW(Handle(), EM_SETSEL, 0, -1);
}
