#include "win32/application.h"

#include <system_error>
#include <thread>

#include "text/messages.h"
#include "win32/text.h"

namespace {

Application* instance = nullptr;

constexpr wchar_t kWindowClass[] = L"TApplication";
// The icon resource (ui/win32/marrowick.rc).
constexpr int kIconResource = 1;

bool IsInput(const MSG& message) {
  const UINT m = message.message;
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) || m == WM_DROPFILES ||
         m == WM_CONTEXTMENU || m == WM_MOUSEHOVER || m == WM_MOUSELEAVE || m == WM_NCMOUSEHOVER ||
         m == WM_NCMOUSELEAVE || m == WM_SYSCOMMAND ||
         // Commands the forms post to themselves (a read after a drop).
         (m >= WM_APP && m <= 0xBFFF);
}

// What asks to close a window, which a busy window takes from the input it
// otherwise drops: Alt+F4, the close button, the window menu's and the task
// bar's Close.
bool AsksToClose(const MSG& message) {
  switch (message.message) {
    case WM_SYSKEYDOWN:
      return message.wParam == VK_F4;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONUP:
      return message.wParam == HTCLOSE;
    case WM_SYSCOMMAND:
      return (message.wParam & 0xFFF0) == SC_CLOSE;
    default:
      return false;
  }
}

}  // namespace

Application::Application() {
  instance = this;
  // Places and sizes are the screen's pixels, scaled by the program itself.
  ::SetProcessDPIAware();
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  ::InitCommonControlsEx(&controls);
  LoadIcons();
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = &Application::WindowProc;
  window_class.hInstance = module;
  window_class.hIcon = large_icon_;
  window_class.hIconSm = small_icon_;
  window_class.lpszClassName = kWindowClass;
  ::RegisterClassExW(&window_class);
  // A popup of no size: it shows nothing but its task-bar entry. A popup,
  // because the system gives an overlapped window a minimum size.
  handle_ = ::CreateWindowExW(
      0, kWindowClass, L"", WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX,
      ::GetSystemMetrics(SM_CXSCREEN) / 2, ::GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
      nullptr, module, nullptr);
}

Application::~Application() {
  main_form_.reset();
  if (handle_ != nullptr) {
    ::DestroyWindow(handle_);
  }
  instance = nullptr;
}

Application& Application::Instance() {
  return *instance;
}

marrowick::CommandHost& Application::Host() {
  return instance != nullptr ? static_cast<marrowick::CommandHost&>(*instance)
                             : marrowick::DirectHost();
}

void Application::LoadIcons() {
  const HINSTANCE module = ::GetModuleHandleW(nullptr);
  for (const bool large : {true, false}) {
    HICON& icon = large ? large_icon_ : small_icon_;
    icon = static_cast<HICON>(::LoadImageW(module, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                           ::GetSystemMetrics(large ? SM_CXICON : SM_CXSMICON),
                                           ::GetSystemMetrics(large ? SM_CYICON : SM_CYSMICON),
                                           LR_DEFAULTCOLOR));
  }
}

void Application::SetTitle(std::string_view title) {
  title_ = marrowick::win32::Wide(title);
  ::SetWindowTextW(handle_, title_.c_str());
}

std::optional<int> Application::TakeArguments(int argc, const char* const* argv) {
  return marrowick::TakeCommandLine(argc, argv, kToolkit, file_argument_);
}

int Application::Run() {
  if (!main_form_) {
    return 0;
  }
  const HWND form = main_form_->Handle();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  ::GetStartupInfoW(&startup);
  const int show =
      (startup.dwFlags & STARTF_USESHOWWINDOW) != 0 ? startup.wShowWindow : SW_SHOWNORMAL;
  ::ShowWindow(handle_, SW_SHOWNA);
  if (show == SW_SHOWMINNOACTIVE) {
    // Minimised to the task-bar entry: the form shows when it is restored.
    ::ShowWindow(form, SW_SHOWNA);
    ::ShowOwnedPopups(handle_, FALSE);
    ::ShowWindow(handle_, SW_SHOWMINNOACTIVE);
  } else {
    ::ShowWindow(form, show == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    ::SetForegroundWindow(form);
  }
  MSG message{};
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    Form* target = Form::Of(message.hwnd);
    if (target != nullptr && target->PreviewMessage(message)) {
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

void Application::FormDestroyed(const Form& form) {
  if (main_form_ && &form == main_form_.get()) {
    ::PostQuitMessage(0);
  }
}

void Application::Handle(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    Instance().ShowException(error);
  }
}

void Application::ShowException(const std::exception& error) {
  const std::wstring text = marrowick::win32::Wide(marrowick::ReportText(error));
  const HWND active = ::GetActiveWindow();
  HWND owner = active;
  if (owner == nullptr) {
    owner = main_form_ ? main_form_->Handle() : handle_;
  }
  // The owner is disabled while the box is up and active again after it, with
  // its focus where it was (win32/form.h).
  ::MessageBoxW(owner, text.c_str(), title_.c_str(), MB_OK | MB_ICONSTOP);
}

void Application::EndNow() {
  // Not ExitProcess: the libraries' detach code would run after the other
  // threads were stopped wherever they were, holding whatever lock they held.
  const auto end = [] { ::TerminateProcess(::GetCurrentProcess(), 0); };
  // The windows go first: a thread that the file system holds keeps the
  // process, and what it has not destroyed, for as long as it waits. Under
  // some window managers each destroy then waits for the manager to confirm
  // it; the program ends shortly whatever they wait for.
  try {
    std::thread([end] {
      constexpr DWORD kEndWithinMs = 200;
      ::Sleep(kEndWithinMs);
      end();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the destroys take what they take.
  }
  if (main_form_) {
    ::DestroyWindow(main_form_->Handle());
  }
  ::DestroyWindow(handle_);
  end();
}

void Application::LetEventsThrough() {
  MSG message{};
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
    if (message.message == WM_QUIT) {
      // For the message loop, once the command is done.
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    if (IsInput(message) && !AsksToClose(message)) {
      continue;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Application::ShowBusy(bool busy) {
  if (!busy) {
    // Input made meanwhile is not for after the command: the keys and clicks
    // queued since the last look go too.
    LetEventsThrough();
  }
  ::SetCursor(marrowick::win32::SystemCursor(busy ? IDC_WAIT : IDC_ARROW));
}

LRESULT CALLBACK Application::WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  const Form* form = instance != nullptr ? instance->main_form_.get() : nullptr;
  switch (message) {
    case WM_ENDSESSION:
      // The session ends when this returns: a command running has no end to
      // wait for.
      if (wparam != 0 && instance != nullptr) {
        instance->EndIfBusy();
      }
      return 0;
    case WM_CLOSE:
      // Close on the task-bar entry closes the main form, which ends the
      // program.
      if (form != nullptr) {
        ::PostMessageW(form->Handle(), WM_CLOSE, 0, 0);
      }
      return 0;
    case WM_SYSCOMMAND:
      // Minimise and Restore on the task-bar entry act on the whole program:
      // the forms, which the entry's window owns, go and come back with it.
      // Said here, as the system minimises owned windows only in some ways.
      if ((wparam & 0xFFF0) == SC_MINIMIZE) {
        ::ShowOwnedPopups(window, FALSE);
        ::ShowWindow(window, SW_MINIMIZE);
        return 0;
      }
      if ((wparam & 0xFFF0) == SC_RESTORE && ::IsIconic(window) != 0) {
        ::ShowWindow(window, SW_RESTORE);
        ::ShowOwnedPopups(window, TRUE);
        if (form != nullptr) {
          ::SetForegroundWindow(form->Handle());
        }
        return 0;
      }
      break;
    case WM_SETFOCUS:
      // Chosen from the task bar: the main form takes over.
      if (form != nullptr && ::IsWindowVisible(form->Handle()) &&
          ::IsWindowEnabled(form->Handle())) {
        ::SetActiveWindow(form->Handle());
      }
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window, message, wparam, lparam);
}
