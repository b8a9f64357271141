// A form: a top-level window of the program, owned by the application window
// (application.h), with its controls as children, laid out from its stored
// layout (stored_form.h) and fitted to the screen's density
// (window_rules/scaling.h), with a caption and a close button only.
//
// It keeps the focus where the user left it: when the form is active again
// (after an error box, say) the same control has it. Tab and Shift+Tab move
// the focus through the controls in the stored tab order; a control sees its
// keys before they are dispatched (Control::PreviewKey). What the system tells
// the form about one of its controls (commands, notifications, owner-draw
// requests) goes to that control first (control.h).
//
// A file comes to a form from the command line or by a drop anywhere on it,
// and the form reads it, as the shared form controller says
// (window_rules/form_controller.h); this form maps its messages onto it.
#pragma once

#include "win32/windows_api.h"

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "listcore/line_list.h"
#include "win32/stored_form.h"
#include "window_rules/form_controller.h"

namespace marrowick::win32 {
class Control;
}  // namespace marrowick::win32
class Button;
class Edit;

class Form : private marrowick::FormView {
 public:
  Form() = default;
  virtual ~Form();
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  HWND Handle() const { return handle_; }

  // The form `window` (or the control in it) belongs to, if any.
  static Form* Of(HWND window);

  // A key (or other message) for this form or one of its controls, before it
  // is dispatched: true when it has been taken.
  bool PreviewMessage(const MSG& message);

  // Moves the focus from the control `from` to the next one in tab order, or
  // the one before; as a key does, so an edit box entered selects its text.
  static void MoveFocus(HWND from, bool forward);

 protected:
  using Controls = std::initializer_list<std::pair<std::string_view, marrowick::win32::Control*>>;
  // Makes the window of class `class_name` and, in tab order, each of
  // `controls` that `layout` names, as it stores them; the first one has the
  // focus when the form first becomes active.
  void CreateFromLayout(const wchar_t* class_name, const marrowick::win32::StoredForm& layout,
                        Controls controls);
  // Where files named on the command line or dropped go.
  void TakeFiles(Edit& path_box, Button& read_button);
  // The read command, into `lines`.
  void Read(marrowick::LineList& lines);

  // What the form does with a message; the default gives it to
  // DefWindowProcW, keeping the focus and taking files as said above.
  virtual LRESULT WindowProc(UINT message, WPARAM wparam, LPARAM lparam);

 private:
  static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  // The controller's view.
  void PostRead() override;
  void StartTimer(int ms) override;
  void Announce(std::string_view notice) override;

  HWND handle_ = nullptr;
  HWND focus_ = nullptr;
  std::vector<HFONT> fonts_;
  marrowick::FormController controller_{*this};
  Button* read_button_ = nullptr;
};
