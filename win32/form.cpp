#include "win32/form.h"

#include <optional>

#include "win32/application.h"
#include "win32/control.h"

namespace marrowick::win32 {

namespace {

// The control a message to `form` is about, when the system tells the parent
// what one of its controls wants rather than the control itself.
Control* ControlOf(HWND form, UINT message, LPARAM lparam) {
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
      return item.CtlType != ODT_MENU ? Control::WithId(form, static_cast<int>(item.CtlID))
                                      : nullptr;
    }
    default:
      return nullptr;
  }
}

}  // namespace

Form::~Form() {
  if (handle_ != nullptr) {
    ::SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    ::DestroyWindow(handle_);
  }
}

Form* Form::Of(HWND window) {
  const HWND root = window != nullptr ? ::GetAncestor(window, GA_ROOT) : nullptr;
  return root != nullptr ? reinterpret_cast<Form*>(::GetWindowLongPtrW(root, GWLP_USERDATA))
                         : nullptr;
}

bool Form::PreviewMessage(const MSG& /*message*/) {
  return false;
}

void Form::CreateHandle(const wchar_t* class_name, const wchar_t* caption, DWORD style,
                        DWORD ex_style, const RECT& frame) {
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  if (::GetClassInfoExW(instance, class_name, &window_class) == 0) {
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Form::Dispatch;
    window_class.hInstance = instance;
    window_class.hCursor = marrowick::win32::SystemCursor(IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = class_name;
    window_class.hIcon = Application::Instance().Icon(true);
    window_class.hIconSm = Application::Instance().Icon(false);
    ::RegisterClassExW(&window_class);
  }
  ::CreateWindowExW(ex_style, class_name, caption, style, frame.left, frame.top,
                    frame.right - frame.left, frame.bottom - frame.top,
                    Application::Instance().Handle(), nullptr, instance, this);
}

LRESULT CALLBACK Form::Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->handle_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  // What the form hears about a control is the control's to answer first.
  if (Control* control = ControlOf(window, message, lparam)) {
    if (const std::optional<LRESULT> answer = control->Reflected(message, wparam, lparam)) {
      return *answer;
    }
  }
  return form->WindowProc(message, wparam, lparam);
}

LRESULT Form::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  const HWND window = handle_;
  switch (message) {
    case WM_ACTIVATE:
      if (LOWORD(wparam) == WA_INACTIVE) {
        // Where the focus was, for when the form is active again.
        const HWND focus = ::GetFocus();
        if (focus != nullptr && ::IsChild(handle_, focus)) {
          focus_ = focus;
        }
      } else if (HIWORD(wparam) == 0 && focus_ != nullptr) {
        ::SetFocus(focus_);
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (Application::Instance().IsBusy()) {
        ::SetCursor(marrowick::win32::SystemCursor(IDC_WAIT));
        return TRUE;
      }
      break;
    case WM_DESTROY:
      Application::Instance().FormDestroyed(*this);
      break;
    case WM_NCDESTROY:
      handle_ = nullptr;
      break;
    case WM_CLOSE:
      // A close asked for while a command runs waits for its end.
      if (Application::Instance().HoldClose(handle_)) {
        return 0;
      }
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace marrowick::win32
