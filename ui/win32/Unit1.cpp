#include "ui/win32/Unit1.h"

#include <optional>
#include <string>

#include "win32/announce.h"
#include "win32/application.h"
#include "win32/stored_form.h"
#include "win32/text.h"
#include "window_rules/button_keys.h"
#include "window_rules/read_command.h"
#include "window_rules/scaling.h"

TForm1* Form1 = nullptr;

namespace {

using marrowick::win32::KeyHeld;

using marrowick::win32::StoredForm;
// kStoredTForm1, made from Unit1.ui at build time.
#include "unit1_layout.inc"

constexpr const StoredForm& kLayout = kStoredTForm1;
constexpr UINT kClickSoon = WM_APP + 1;
constexpr UINT_PTR kActivationWaitTimer = 1;
constexpr UINT kActivationWaitMs = 3000;
// A caption with a close button only, no minimise, maximise or sizing frame;
// a tool window, whose task-bar entry is the application window's.
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;

// Regular, in the Western character set; `height` is the character height
// without internal leading, hence negative.
HFONT MakeFont(const char* family, int height) {
  return ::CreateFontW(-height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, marrowick::win32::Wide(family).c_str());
}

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

marrowick::Key ButtonKeyOf(WPARAM key) {
  switch (key) {
    case VK_RETURN:
      return marrowick::Key::kEnter;
    case VK_RIGHT:
      return marrowick::Key::kRight;
    case VK_DOWN:
      return marrowick::Key::kDown;
    case VK_LEFT:
      return marrowick::Key::kLeft;
    case VK_UP:
      return marrowick::Key::kUp;
    default:
      return marrowick::Key::kOther;
  }
}

int ScreenDpi() {
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi;
}

}  // namespace

TForm1::TForm1() {
  const marrowick::Scale scale = marrowick::ComputeScale(
      ScreenDpi(), kLayout.font_height, kLayout.text_height,
      [](int height) { return static_cast<double>(TextHeight(kLayout.font_family, height)); });
  const auto place = [&scale](const marrowick::Rect& stored) {
    return scale.Changes() ? scale.Apply(stored) : stored;
  };
  font_ = MakeFont(kLayout.font_family, scale.font_height);
  constexpr const marrowick::win32::StoredControl& kList = kLayout.Control("ListBox1");
  list_font_ = MakeFont(kList.font_family, scale.Apply(kList.font_height));

  const marrowick::Rect client = place(kLayout.client);
  RECT frame{0, 0, client.width, client.height};
  ::AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  // The stored place is the frame's top-left corner; it is never scaled.
  ::OffsetRect(&frame, kLayout.frame.x - frame.left, kLayout.frame.y - frame.top);
  CreateHandle(L"TForm1", marrowick::win32::Wide(kLayout.caption).c_str(), kStyle, kExStyle, frame);
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  // Made in tab order, which is the order Tab follows.
  for (const marrowick::win32::StoredControl& control : kLayout.controls) {
    const std::string_view name = control.name;
    const int id = kLayout.TabIndex(name) + 1;
    marrowick::Rect at = place(control.geometry);
    if (name == "Button1") {
      Button1.Create(Handle(), id, at, marrowick::win32::Wide(control.text), font_);
    } else if (name == "Edit2") {
      at.height = marrowick::EditBoxHeight(scale);
      Edit2.Create(Handle(), id, at, marrowick::win32::Wide(control.text), font_);
    } else if (name == "ListBox1") {
      ListBox1.Create(Handle(), id, at, list_font_,
                      marrowick::win32::Wide(control.accessible_name));
    }
  }

  // A file dropped anywhere on the window is read.
  ::DragAcceptFiles(Handle(), TRUE);
  if (const std::optional<std::string>& file = Application::Instance().FileArgument()) {
    Edit2.SetText(*file);
    read_when_active_ = true;
  }
  Button1.OnClick = [this] { Button1Click(); };
  // Focus on the button when the window first becomes active, so Enter or
  // Space reads the initial path at once.
  SetFocusControl(Button1.Handle());
}

TForm1::~TForm1() {
  if (Handle() != nullptr) {
    ::DestroyWindow(Handle());
  }
  ::DeleteObject(font_);
  ::DeleteObject(list_font_);
}

void TForm1::Button1Click() {
  const std::string notice = marrowick::ReadRooms(files_, Edit2.Text(), ListBox1.Lines(),
                                                  Application::Instance().BusyState());
  // A sighted user sees the list change; a screen reader is told.
  marrowick::win32::Announce(Handle(), notice);
}

void TForm1::ReadAtStart() {
  ::KillTimer(Handle(), kActivationWaitTimer);
  if (read_when_active_) {
    read_when_active_ = false;
    ClickSoon();
  }
}

void TForm1::ClickSoon() {
  // Posted: a drop must be finished for the program it came from, and an
  // error box must not open inside the activation or the drop.
  ::PostMessageW(Handle(), kClickSoon, 0, 0);
}

void TForm1::MoveFocus(bool forward) {
  const HWND next = ::GetNextDlgTabItem(Handle(), ::GetFocus(), forward ? FALSE : TRUE);
  if (next == nullptr) {
    return;
  }
  ::SetFocus(next);
  // Entered from the keyboard, the edit box selects its whole text.
  if (next == Edit2.Handle()) {
    Edit2.SelectAll();
  }
}

bool TForm1::PreviewMessage(const MSG& message) {
  if (message.message != WM_KEYDOWN) {
    return false;
  }
  const bool command = KeyHeld(VK_CONTROL) || KeyHeld(VK_MENU);
  if (message.wParam == VK_TAB && !command) {
    MoveFocus(!KeyHeld(VK_SHIFT));
    return true;
  }
  if (message.hwnd != Button1.Handle()) {
    return false;
  }
  switch (marrowick::ButtonKey(ButtonKeyOf(message.wParam),
                               {KeyHeld(VK_SHIFT), KeyHeld(VK_CONTROL), KeyHeld(VK_MENU)})) {
    case marrowick::ButtonKeyAction::kClick:
      Button1.Click();
      return true;
    case marrowick::ButtonKeyAction::kFocusNext:
      MoveFocus(true);
      return true;
    case marrowick::ButtonKeyAction::kFocusPrevious:
      MoveFocus(false);
      return true;
    case marrowick::ButtonKeyAction::kNone:
      return false;
  }
  return false;
}

LRESULT TForm1::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kClickSoon:
      Button1.Click();
      return 0;
    case WM_SHOWWINDOW:
      // A window started from a program in the background may never be
      // activated: FILE is read all the same once the wait is over.
      if (wparam != FALSE && read_when_active_) {
        ::SetTimer(Handle(), kActivationWaitTimer, kActivationWaitMs, nullptr);
      }
      break;
    case WM_TIMER:
      if (wparam == kActivationWaitTimer) {
        ReadAtStart();
        return 0;
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wparam) != WA_INACTIVE) {
        ReadAtStart();
      }
      break;
    case WM_DROPFILES: {
      const auto drop = reinterpret_cast<HDROP>(wparam);
      std::wstring path(::DragQueryFileW(drop, 0, nullptr, 0) + 1, L'\0');
      path.resize(::DragQueryFileW(drop, 0, path.data(), static_cast<UINT>(path.size())));
      ::DragFinish(drop);
      if (!path.empty()) {
        Edit2.SetText(marrowick::win32::Utf8(path));
        ClickSoon();
      }
      return 0;
    }
    default:
      break;
  }
  return Form::WindowProc(message, wparam, lparam);
}
