#include "win32/control.h"

#include <utility>

namespace marrowick::win32 {

namespace {

constexpr wchar_t kSelf[] = L"Marrowick.Control";

// The control whose window is being made, for the messages it causes its
// parent before CreateWindowExW returns. Windows are made on the one thread
// of the window.
Control* being_made = nullptr;

// The control a message to `parent` is about, when the system tells the parent
// what one of its controls wants rather than the control itself.
Control* ControlOf(HWND parent, UINT message, LPARAM lparam) {
  switch (message) {
    case WM_COMMAND:
      // 0 for a menu's or an accelerator's command.
      return Control::Of(reinterpret_cast<HWND>(lparam));
    case WM_NOTIFY:
      return Control::Of(reinterpret_cast<const NMHDR*>(lparam)->hwndFrom);
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
      return item.CtlType != ODT_MENU ? Control::Of(item.hwndItem) : nullptr;
    }
    case WM_MEASUREITEM: {
      // Named by its id only, and asked for before the control's window is
      // handed back: an owner-drawn list measures its rows while it is made.
      const auto& item = *reinterpret_cast<const MEASUREITEMSTRUCT*>(lparam);
      return item.CtlType != ODT_MENU ? Control::WithId(parent, static_cast<int>(item.CtlID))
                                      : nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

Control::~Control() {
  if (handle_ != nullptr && ::IsWindow(handle_) != 0) {
    ::RemovePropW(handle_, kSelf);
  }
}

Control* Control::Of(HWND window) {
  return window != nullptr ? static_cast<Control*>(::GetPropW(window, kSelf)) : nullptr;
}

Control* Control::WithId(HWND parent, int id) {
  if (Control* made = Of(::GetDlgItem(parent, id))) {
    return made;
  }
  if (being_made != nullptr && being_made->parent_ == parent && being_made->id_ == id) {
    return being_made;
  }
  return nullptr;
}

std::optional<LRESULT> Control::Reflect(HWND parent, UINT message, WPARAM wparam, LPARAM lparam) {
  Control* control = ControlOf(parent, message, lparam);
  return control != nullptr ? control->Reflected(message, wparam, lparam) : std::nullopt;
}

std::optional<LRESULT> Control::Reflected(UINT /*message*/, WPARAM /*wparam*/, LPARAM /*lparam*/) {
  return std::nullopt;
}

void Control::CreateHandle(const wchar_t* window_class, const wchar_t* text, DWORD style,
                           DWORD ex_style, HWND parent, int id, const marrowick::Rect& place) {
  parent_ = parent;
  id_ = id;
  Control* const outer = std::exchange(being_made, this);
  handle_ = ::CreateWindowExW(ex_style, window_class, text, WS_CHILD | WS_VISIBLE | style,
                              place.left, place.top, place.width, place.height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              ::GetModuleHandleW(nullptr), nullptr);
  being_made = outer;
  if (handle_ != nullptr) {
    ::SetPropW(handle_, kSelf, this);
  }
}

}  // namespace marrowick::win32
