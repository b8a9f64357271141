#include "win32/form.h"

#include <optional>
#include <string>

#include "win32/announce.h"
#include "win32/application.h"
#include "win32/control.h"
#include "win32/controls.h"
#include "win32/text.h"
#include "window_rules/scaling.h"

using marrowick::win32::Control;
using marrowick::win32::KeyHeld;

namespace {

// A caption with a close button only, no minimise, maximise or sizing frame;
// a tool window, whose task-bar entry is the application window's.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;
// Posted to press the read button once the message at hand is done with.
constexpr UINT kReadSoon = WM_APP + 1;
// Both waits use this one id, so setting the second replaces the first and at most one is running.
constexpr UINT_PTR kStartReadTimer = 1;

// Regular, in the Western character set; `height` is the character height
// without internal leading, hence negative.
HFONT MakeFont(const char* family, int height) {
  return ::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, marrowick::win32::Wide(family).c_str());
}

// The line height the system really gives the font, measured by making it and selecting it into
// the screen's DC. The old font must be selected back before the new one is deleted, as a font in
// use by a DC can't be freed properly.
int TextHeight(const char* family, int height) {
  const HFONT font = MakeFont(family, height);
  const HDC screen = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(screen, font);
  SIZE size{};
  ::GetTextExtentPoint32W(screen, L"0", 1, &size);
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  ::DeleteObject(font);
  return static_cast<int>(size.cy);
}

int ScreenDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace

// The pointer in the window is cleared before DestroyWindow, whose messages would otherwise reach
// WindowProc on an object already partly destroyed. The fonts go last, when the controls that draw
// with them are gone. A window closed earlier has left `handle_` null and is not destroyed twice.
Form::~Form() {
  if (handle_ != nullptr) {
    ::SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    ::DestroyWindow(handle_);
  }
  for (const HFONT font : fonts_) {
    ::DeleteObject(font);
  }
}

// GA_ROOT climbs through parents but not owners, so a control leads to its form and not to the
// application window. The root's user data is read as a Form*, so `window` must belong to a window
// that keeps a form, or nothing, there.
Form* Form::Of(HWND window) {
  const HWND root = window != nullptr ? ::GetAncestor(window, GA_ROOT) : nullptr;
  return root != nullptr ? reinterpret_cast<Form*>(::GetWindowLongPtrW(root, GWLP_USERDATA))
                         : nullptr;
}

bool Form::PreviewMessage(const MSG& message) {
  if (message.message != WM_KEYDOWN) {
    return false;
  }
  // Tab is taken even when the focus has nowhere to go. With Ctrl or Alt held it goes on to the
  // control like any other key.
  if (message.wParam == VK_TAB && !KeyHeld(VK_CONTROL) && !KeyHeld(VK_MENU)) {
    MoveFocus(::GetFocus(), !KeyHeld(VK_SHIFT));
    return true;
  }
  Control* control = Control::Of(message.hwnd);
  return control != nullptr && control->PreviewKey(message);
}

void Form::MoveFocus(HWND from, bool forward) {
  const HWND form = ::GetAncestor(from, GA_ROOT);
  // The last argument asks for the previous control, hence the reversed values.
  const HWND next = ::GetNextDlgTabItem(form, from, forward ? FALSE : TRUE);
  if (next == nullptr) {
    return;
  }
  ::SetFocus(next);
  if (Control* control = Control::Of(next)) {
    control->EnteredFromKeyboard();
  }
}

// The window is created without WS_VISIBLE, so its controls and `focus_` are in place before
// showing it brings the first activation.
void Form::CreateFromLayout(const wchar_t* class_name, const marrowick::win32::StoredForm& layout,
                            Controls controls) {
  const auto measure = [&layout](int height) {
    return static_cast<double>(TextHeight(layout.font_family, height));
  };
  const marrowick::Scale scale =
      marrowick::ComputeScale(ScreenDpi(), layout.font_height, layout.text_height, measure);
  const auto place = [&scale](const marrowick::Rect& stored) {
    return scale.Changes() ? scale.Apply(stored) : stored;
  };
  // A copy of the handle, not a reference into `fonts_`, which may reallocate when a control adds
  // a font of its own below.
  const HFONT font = fonts_.emplace_back(MakeFont(layout.font_family, scale.font_height));

  const marrowick::Rect client = place(layout.client);
  // Grown outwards from a client area at 0,0, the frame gets a negative left and top. If left
  // becomes -3 and the stored x is 100, the offset is 100 - (-3) = 103, which puts the left edge
  // at 100.
  RECT frame{0, 0, client.width, client.height};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  // The stored place is the frame's top-left corner; it is never scaled.
  ::OffsetRect(&frame, layout.frame.x - frame.left, layout.frame.y - frame.top);
  const HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  // Zero means the class is not registered yet; further forms of the same class reuse it.
  if (::GetClassInfoExW(instance, class_name, &window_class) == 0) {
    window_class.cbSize = sizeof window_class;
    // Dispatch sets `handle_` from WM_NCCREATE while CreateWindowExW is still running, which is
    // why that call's result is not kept.
    window_class.lpfnWndProc = &Form::Dispatch;
    window_class.hInstance = instance;
    window_class.hCursor = marrowick::win32::SystemCursor(IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = class_name;
    window_class.hIcon = Application::Instance().Icon(true);
    window_class.hIconSm = Application::Instance().Icon(false);
    ::RegisterClassExW(&window_class);
  }
  ::CreateWindowExW(kExStyle, class_name, marrowick::win32::Wide(layout.caption).c_str(), kStyle,
                    frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
                    Application::Instance().Handle(), nullptr, instance, this);
  ::SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  // Made in tab order, which is the order Tab follows.
  for (const marrowick::win32::StoredControl& stored : layout.controls) {
    // Matched by name: a control the layout doesn't store is not created, and a stored one missing
    // from `controls` is passed over.
    for (const auto& [name, control] : controls) {
      if (name != stored.name) {
        continue;
      }
      marrowick::Rect at = place(stored.geometry);
      if (dynamic_cast<Edit*>(control) != nullptr) {
        at.height = marrowick::EditBoxHeight(scale);  // as high as its font needs
      }
      const HFONT own =
          stored.font_family == nullptr
              ? font
              : fonts_.emplace_back(MakeFont(stored.font_family, scale.Apply(stored.font_height)));
      control->Create(handle_, layout.TabIndex(name) + 1, at, stored, own);
      // A control whose window could not be made has a null handle, so the next one gets its
      // chance.
      if (focus_ == nullptr) {
        focus_ = control->Handle();
      }
    }
  }
}

void Form::TakeFiles(Edit& path_box, Button& read_button) {
  read_button_ = &read_button;
  ::DragAcceptFiles(handle_, TRUE);
  controller_.TakeFiles(path_box, Application::Instance().FileArgument());
}

void Form::Read(marrowick::LineList& lines) {
  controller_.Read(lines, Application::Host().Busy());
}

void Form::PostRead() {
  ::PostMessageW(handle_, kReadSoon, 0, 0);
}

void Form::StartTimer(int ms) {
  ::SetTimer(handle_, kStartReadTimer, static_cast<UINT>(ms), nullptr);
}

void Form::Announce(std::string_view notice) {
  marrowick::win32::Announce(handle_, notice);
}

LRESULT CALLBACK Form::Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    form->handle_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
  }
  auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Some messages come before WM_NCCREATE has stored the form, and others after the destructor has
  // cleared it.
  if (form == nullptr) {
    return ::DefWindowProcW(window, message, wparam, lparam);
  }
  // What the form hears about a control is the control's to answer first.
  if (const std::optional<LRESULT> answer = Control::Reflect(window, message, wparam, lparam)) {
    // An answer of 0 is still an answer; only an empty optional passes the message on.
    return *answer;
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
        break;
      }
      // The system has placed the window before it activates it.
      controller_.OnActivated(true);
      if (HIWORD(wparam) == 0 && focus_ != nullptr) {
        ::SetFocus(focus_);
        return 0;
      }
      break;
    case WM_SHOWWINDOW:
      // A window started from a program in the background may never be
      // activated.
      if (wparam != FALSE) {
        controller_.OnShown(true);
      }
      break;
    case WM_TIMER:
      if (wparam == kStartReadTimer) {
        ::KillTimer(handle_, kStartReadTimer);
        controller_.OnTimer();
        return 0;
      }
      break;
    case kReadSoon:
      if (read_button_ != nullptr) {
        read_button_->Click();
      }
      return 0;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wparam);
      std::wstring path(::DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
      path.resize(::DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
      ::DragFinish(drop);
      if (!path.empty()) {
        controller_.OnFileDropped(marrowick::win32::Utf8(path));
      }
      return 0;
    }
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
      // A close asked for while a command runs ends the program there.
      Application::Instance().EndIfBusy();
      break;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}
