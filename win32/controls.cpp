#include "win32/controls.h"

#include "win32/application.h"
#include "win32/form.h"
#include "win32/keys.h"
#include "win32/text.h"

void Button::Create(HWND parent, int id, const marrowick::Rect& place,
                    const marrowick::win32::StoredControl& stored, HFONT font) {
  CreateHandle(L"BUTTON", marrowick::win32::Wide(stored.text).c_str(), WS_TABSTOP | BS_PUSHBUTTON,
               0, parent, id, place);
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void Button::Click() {
  ::SendMessageW(Handle(), BM_CLICK, 0, 0);
}

std::optional<LRESULT> Button::Reflected(UINT message, WPARAM wparam, LPARAM /*lparam*/) {
  // The high word of `wparam` is the notification code. With no OnClick set, the click is left to
  // the parent like the button's other notifications.
  if (message == WM_COMMAND && HIWORD(wparam) == BN_CLICKED && OnClick) {
    Application::Handle(OnClick);
    return 0;
  }
  return std::nullopt;
}

bool Button::PreviewKey(const MSG& message) {
  return marrowick::OnButtonKey(marrowick::win32::KeyOf(message.wParam),
                                marrowick::win32::HeldNow(), *this);
}

void Button::MoveFocus(bool forward) {
  Form::MoveFocus(Handle(), forward);
}

void Edit::Create(HWND parent, int id, const marrowick::Rect& place,
                  const marrowick::win32::StoredControl& stored, HFONT font) {
  // An edit box's text is its value, so screen readers name it from the label
  // just before it; the layout shows none, so the label is a hidden one with
  // the stored accessible name. Made first, it comes before the box.
  if (stored.accessible_name != nullptr && *stored.accessible_name != '\0') {
    ::CreateWindowExW(0, L"STATIC", marrowick::win32::Wide(stored.accessible_name).c_str(),
                      WS_CHILD | SS_LEFT, place.left, place.top, 0, 0, parent, nullptr,
                      ::GetModuleHandleW(nullptr), nullptr);
  }
  CreateHandle(L"EDIT", L"", WS_TABSTOP | ES_AUTOHSCROLL | ES_LEFT, WS_EX_CLIENTEDGE, parent, id,
               place);
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  // 0: as long as the system allows, some 2^31 characters.
  ::SendMessageW(Handle(), EM_SETLIMITTEXT, 0, 0);
  ::SetWindowTextW(Handle(), marrowick::win32::Wide(stored.text).c_str());
}

std::string Edit::Path() const {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(Handle())) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(Handle(), text.data(), static_cast<int>(text.size()))));
  return marrowick::win32::Utf8(text);
}

void Edit::SetPath(std::string_view utf8) {
  ::SetWindowTextW(Handle(), marrowick::win32::Wide(utf8).c_str());
}

void Edit::SelectAll() const {
  ::SendMessageW(Handle(), EM_SETSEL, 0, -1);
}
