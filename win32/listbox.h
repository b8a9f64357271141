// ListBox: the window's list of lines on Win32, a list view in report mode
// with one column and no header, owner data and owner drawn: it keeps nothing
// per row, asking the lines (listcore/line_list.h) for the row it draws or
// another program asks for, so millions of lines list, sort and scroll as
// fast as ten. Single selection, rows of the font's height, a vertical
// scroll bar when the rows overflow and never a horizontal one.
//
// The lines, Copy and "Copy all lines" are the rules both windows share
// (window_rules/list_rules.h), and the keys and the menu are the shared
// controller's (window_rules/list_controller.h): this control maps its
// messages onto it, draws the rows and puts the text on the clipboard.
#pragma once

#include "win32/windows_api.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "listcore/line_list.h"
#include "win32/cell_text.h"
#include "win32/control.h"
#include "window_rules/list_controller.h"
#include "window_rules/list_rules.h"
#include "window_rules/scaling.h"

class ListBox : public marrowick::win32::Control,
                private marrowick::LineListObserver,
                private marrowick::ListView {
 public:
  // `headroom`: the memory the lines may still take, as
  // marrowick::LineList has it.
  explicit ListBox(marrowick::LineList::Headroom headroom = {});
  ~ListBox();
  ListBox(const ListBox&) = delete;
  ListBox& operator=(const ListBox&) = delete;

  // Makes the control in `parent` at `place` (client pixels), named `name`
  // for screen readers and other programs, with `font`, whose text cell
  // gives the row height.
  void Create(HWND parent, int id, const marrowick::Rect& place, HFONT font,
              const std::wstring& name);
  // Named by the stored accessible name.
  void Create(HWND parent, int id, const marrowick::Rect& place,
              const marrowick::win32::StoredControl& stored, HFONT font) override;

  // The lines, filled the fast way in a marrowick::LineList::Batch.
  marrowick::LineList& Lines() { return rules_.Lines(); }
  const marrowick::LineList& Lines() const { return rules_.Lines(); }

  // What the parent hears about the list and gives back to it: the rows'
  // height (WM_MEASUREITEM), drawing a row (WM_DRAWITEM) and the list view's
  // notifications (WM_NOTIFY).
  std::optional<LRESULT> Reflected(UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  int RowHeight() const { return row_height_; }
  void DrawRow(const DRAWITEMSTRUCT& item) const;
  std::optional<LRESULT> Notify(const NMHDR& header);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  void BeginReset() override {}
  void EndReset() override;
  void BeginInsert(int /*row*/) override {}
  void EndInsert() override;

  // The controller's view.
  int SelectedRow() const override { return selected_row_; }
  void SelectRow(int row) override;
  std::optional<marrowick::ScreenPoint> RowCentre(int row) const override;
  marrowick::ScreenPoint Corner() const override;
  std::optional<marrowick::ListCommand> ShowMenu(const marrowick::ListMenu& menu,
                                                 marrowick::ScreenPoint at) override;
  marrowick::ClipboardText& Clipboard() override;
  marrowick::CommandHost& Host() override;
  // LVM_SETITEMSTATE for one row; nothing for row -1.
  void SetRowState(int row, UINT state, UINT mask) const;
  // Follows the selected and the focused row as the list view tells of them
  // (LVN_ITEMCHANGED), which asking it would cost a look at every row.
  void RowStateChanged(const NMLISTVIEW& change);
  class ThreadClipboard;

  marrowick::ListRules rules_;
  marrowick::ListController controller_{rules_, *this};
  WNDPROC list_view_proc_ = nullptr;
  HFONT font_ = nullptr;
  // The rows' text, drawn a letter wide a character.
  std::unique_ptr<marrowick::win32::CellText> cells_;
  int row_height_ = 14;
  int selected_row_ = -1;
  int focused_row_ = -1;
  // The text handed out for the row last asked for; the list view copies it.
  std::wstring asked_text_;
  // Where a copy hands its text to the clipboard, started with the list
  // while there is room for a thread.
  marrowick::SlowCallThread clipboard_thread_;
  std::unique_ptr<ThreadClipboard> clipboard_;
};
