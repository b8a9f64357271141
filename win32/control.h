// A control of a form: a child window made by the program, which hears what
// its parent is told about it. The system sends a control's commands,
// notifications and owner-draw requests to the parent; the form gives each
// back to the control that message names (form.h), so a control's behaviour
// lives with the control, not in every form that holds one.
#pragma once

#include "win32/windows_api.h"

#include <optional>

#include "win32/stored_form.h"
#include "window_rules/scaling.h"

namespace marrowick::win32 {

class Control {
 public:
  Control() = default;
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  HWND Handle() const { return handle_; }

  // The control `window` is, if the program made it as one.
  static Control* Of(HWND window);
  // The control of `parent` with the child id `id`, the one being made there
  // included: some controls ask their parent for their measures (owner-drawn
  // rows' height) before the system has handed their window back.
  static Control* WithId(HWND parent, int id);

  // Makes the control in `parent` at `place` (client pixels), as the layout
  // stores it, with `font`.
  virtual void Create(HWND parent, int id, const marrowick::Rect& place,
                      const StoredControl& stored, HFONT font) = 0;

  // A key for this control before it is dispatched: true when taken.
  virtual bool PreviewKey(const MSG& /*message*/) { return false; }
  // The focus came to the control by a key (Tab, an arrow on a button).
  virtual void EnteredFromKeyboard() {}

  // What a parent window does first with a message it gets: one about a
  // control of its (WM_COMMAND, WM_NOTIFY, WM_DRAWITEM, WM_MEASUREITEM) goes
  // to that control. The control's answer, or nothing to leave the message
  // to the parent.
  static std::optional<LRESULT> Reflect(HWND parent, UINT message, WPARAM wparam, LPARAM lparam);

  // A message the parent got about this control (WM_COMMAND, WM_NOTIFY,
  // WM_DRAWITEM, WM_MEASUREITEM), as the parent got it: the answer, or
  // nothing to leave the message to the parent.
  virtual std::optional<LRESULT> Reflected(UINT message, WPARAM wparam, LPARAM lparam);

 protected:
  // Makes the window, WS_CHILD and WS_VISIBLE added to `style`, at `place`
  // (client pixels of `parent`), known to Of() and WithId() from then on.
  void CreateHandle(const wchar_t* window_class, const wchar_t* text, DWORD style, DWORD ex_style,
                    HWND parent, int id, const marrowick::Rect& place);

 private:
  HWND handle_ = nullptr;
  HWND parent_ = nullptr;
  int id_ = 0;
};

}  // namespace marrowick::win32
