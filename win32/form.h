// A form: a top-level window of the program, owned by the application window
// (application.h), with its controls as children. It keeps the focus where
// the user left it: when the form is active again (after an error box, say)
// the same control has it. What the system tells the form about one of its
// controls (commands, notifications, owner-draw requests) goes to that
// control first (control.h).
#pragma once

#include "win32/windows_api.h"

namespace marrowick::win32 {

class Form {
 public:
  Form() = default;
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return handle_; }

  // The form `window` (or the control in it) belongs to, if any.
  static Form* Of(HWND window);

  // A key (or other message) for this form or one of its controls, before it
  // is dispatched: true when the form has taken it.
  virtual bool PreviewMessage(const MSG& message);

 protected:
  // Makes the window: `style` and `ex_style` as CreateWindowExW takes them,
  // `frame` its outer rectangle on screen.
  void CreateHandle(const wchar_t* class_name, const wchar_t* caption, DWORD style, DWORD ex_style,
                    const RECT& frame);
  // What the form does with a message; the default gives it to
  // DefWindowProcW, keeping the focus as said above.
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);
  // The control to have the focus when the form is next active.
  void SetFocusControl(HWND control) { focus_ = control; }

 private:
  static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND handle_ = nullptr;
  HWND focus_ = nullptr;
};

}  // namespace marrowick::win32
