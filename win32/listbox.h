// ListBox: the window's list of lines on Win32, a list view in report mode
// with one column and no header, owner data and owner drawn: it keeps nothing
// per row, asking the lines (listcore/line_list.h) for the row it draws or
// another program asks for, so millions of lines list, sort and scroll as
// fast as ten. Single selection, rows of the font's height, a vertical
// scroll bar when the rows overflow and never a horizontal one.
//
// Filling it the fast way: a Batch, Add() each line, SetSorted(true); as the
// Qt list box (components/listbox/listbox.h). Type-ahead as
// window_rules/type_ahead.h has it. Ctrl+C copies the selected line; the
// context menu has "Copy" and "Copy all lines".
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
#include "window_rules/scaling.h"
#include "window_rules/type_ahead.h"

class ListBox : public marrowick::win32::Control, private marrowick::LineListObserver {
 public:
  ListBox();
  ~ListBox();
  ListBox(const ListBox&) = delete;
  ListBox& operator=(const ListBox&) = delete;

  // Makes the control in `parent` at `place` (client pixels), named `name`
  // for screen readers and other programs, with `font`, whose text cell
  // gives the row height.
  void Create(HWND parent, int id, const marrowick::Rect& place, HFONT font,
              const std::wstring& name);

  // Removes every line: nothing selected, scrolled to the top. The sorted
  // mode stays.
  void Clear();
  // Clears the list and holds the lines added while it lives back from the
  // view; when it ends, on every way out (a refused line included), they are
  // shown at once, sorted first in sorted mode.
  class Batch {
   public:
    explicit Batch(ListBox& list);

   private:
    marrowick::LineList::Batch batch_;
  };
  // Appends the line, or in sorted mode puts it in its place. Throws
  // marrowick::Error "Unable to insert a line" when the list can't take it;
  // the list is then as it was.
  void Add(std::string_view line) { lines_.Add(line); }
  void SetSorted(bool sorted) { lines_.SetSorted(sorted); }
  bool Sorted() const { return lines_.Sorted(); }
  int Count() const { return lines_.Count(); }
  marrowick::LineList& Lines() { return lines_; }
  // Called now and then during a long sort; see LineList::SetPulse.
  void SetPulse(std::function<void()> pulse) { lines_.SetPulse(std::move(pulse)); }

  // What the parent hears about the list and gives back to it: the rows'
  // height (WM_MEASUREITEM), drawing a row (WM_DRAWITEM) and the list view's
  // notifications (WM_NOTIFY).
  std::optional<LRESULT> Reflected(UINT message, WPARAM wparam, LPARAM lparam) override;
  // The list's context menu (WM_CONTEXTMENU).
  void ShowContextMenu(POINT where);

 private:
  int RowHeight() const { return row_height_; }
  void DrawRow(const DRAWITEMSTRUCT& item) const;
  std::optional<LRESULT> Notify(const NMHDR& header);
  static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  void BeginReset() override {}
  void EndReset() override;
  void BeginInsert(int /*row*/) override {}
  void EndInsert() override;

  // Selects, focuses and scrolls to the row, when there is one.
  void SelectRow(int row);
  int SelectedRow() const;
  void ClearSelection();
  // Copying puts lines on the clipboard as they are shown. A copy of every
  // line too large for the memory left is refused with "Not enough memory to
  // copy the lines".
  void CopySelected();
  void CopyAll();
  void PutOnClipboard(const std::wstring& text);

  marrowick::LineList lines_;
  marrowick::TypeAhead type_ahead_;
  WNDPROC list_view_proc_ = nullptr;
  HFONT font_ = nullptr;
  // The rows' text, drawn a letter wide a character.
  std::unique_ptr<marrowick::win32::CellText> cells_;
  int row_height_ = 14;
  // The text handed out for the row last asked for; the list view copies it.
  std::wstring asked_text_;
};
