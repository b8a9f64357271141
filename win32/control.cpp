#include "win32/control.h"

#include <utility>

namespace marrowick::win32 {

namespace {

constexpr wchar_t kSelf[] = L"Marrowick.Control";

// The control whose window is being made, for the messages it causes its
// parent before CreateWindowExW returns. Windows are made on the one thread
// of the window.
Control* being_made = nullptr;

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
