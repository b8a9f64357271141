#include "win32/listbox.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <utility>

#include "text/messages.h"
#include "win32/application.h"
#include "win32/keys.h"
#include "win32/text.h"

namespace {

// The row height by the shared rule, which takes the font's ascent and
// descent unrounded: GDI rounds them, so they are read in the font's design
// units, from the font made as large as its em square, and scaled down.
int RowHeightOf(HFONT font) {
  LOGFONTW shape{};
  ::GetObjectW(font, sizeof shape, &shape);
  const HDC screen = ::GetDC(nullptr);
  const HGDIOBJ old = ::SelectObject(screen, font);
  OUTLINETEXTMETRICW outline{};
  outline.otmSize = sizeof outline;
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(screen, &metrics);
  double ascent = metrics.tmAscent;
  double descent = metrics.tmDescent;
  if (::GetOutlineTextMetricsW(screen, sizeof outline, &outline) != 0 && shape.lfHeight < 0) {
    const double pixels = -shape.lfHeight;
    const auto em = static_cast<LONG>(outline.otmEMSquare);
    shape.lfHeight = -em;
    const HFONT design = ::CreateFontIndirectW(&shape);
    ::SelectObject(screen, design);
    ::GetTextMetricsW(screen, &metrics);
    ascent = metrics.tmAscent * pixels / em;
    descent = metrics.tmDescent * pixels / em;
    ::SelectObject(screen, font);
    ::DeleteObject(design);
  }
  ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return marrowick::RowHeight(ascent, descent);
}

}  // namespace

// The system's clipboard, taking the text straight into the memory it keeps.
// The system's own hand-over of a large text is slow, so it is made on
// a thread of its own (`hand_over`), by a window of that thread's that owns
// the clipboard for as long as it takes.
class ListBox::ThreadClipboard final : public marrowick::ClipboardText {
 public:
  explicit ThreadClipboard(marrowick::SlowCallThread& hand_over) : hand_over_(hand_over) {}

  void Put(const marrowick::CopiedText& text, const std::function<void()>& wait) override {
    const std::size_t units = text.Utf16Units();
    const HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, (units + 1) * sizeof(wchar_t));
    if (memory == nullptr) {
      throw marrowick::Error(marrowick::FormatMessage(marrowick::Message::kNotEnoughMemoryToCopy));
    }
    auto* written = static_cast<char16_t*>(::GlobalLock(memory));
    text.WriteUtf16(written);
    written[units] = u'\0';
    ::GlobalUnlock(memory);
    hand_over_.Run([memory] { HandOver(memory); }, wait);
  }

 private:
  static void HandOver(HGLOBAL memory) {
    // A message-only window: the clipboard takes an owner, and the owner's
    // thread is this one.
    const HWND owner = ::CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                         ::GetModuleHandleW(nullptr), nullptr);
    // Another program (a clipboard manager, the one pasting) may hold the
    // clipboard for a moment: a copy waits a little for it, not for ever.
    constexpr int kTries = 20;
    constexpr DWORD kRetryMs = 10;
    int tries = 1;
    bool open = owner != nullptr;
    while (open && ::OpenClipboard(owner) == 0) {
      open = tries++ < kTries;
      if (open) {
        ::Sleep(kRetryMs);
      }
    }
    if (!open) {
      ::GlobalFree(memory);
    } else {
      ::EmptyClipboard();
      if (::SetClipboardData(CF_UNICODETEXT, memory) == nullptr) {
        ::GlobalFree(memory);
      }
      ::CloseClipboard();
    }
    // The clipboard keeps the text when its owner goes.
    if (owner != nullptr) {
      ::DestroyWindow(owner);
    }
  }

  marrowick::SlowCallThread& hand_over_;
};

ListBox::ListBox(marrowick::LineList::Headroom headroom)
    : rules_(*this, std::move(headroom)),
      clipboard_(std::make_unique<ThreadClipboard>(clipboard_thread_)) {}

ListBox::~ListBox() {
  if (Handle() != nullptr && ::IsWindow(Handle())) {
    ::SetWindowLongPtrW(Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(list_view_proc_));
  }
}

void ListBox::Create(HWND parent, int id, const marrowick::Rect& place, HFONT font,
                     const std::wstring& name) {
  font_ = font;
  // The row height is asked for (WM_MEASUREITEM) while the control is made.
  row_height_ = RowHeightOf(font);
  // Every character a line's bytes can draw as, each a letter wide.
  std::string every_byte(256, '\0');
  for (std::size_t b = 0; b < every_byte.size(); ++b) {
    every_byte[b] = static_cast<char>(b);
  }
  cells_ =
      std::make_unique<marrowick::win32::CellText>(font, marrowick::win32::DrawnText(every_byte));

  CreateHandle(WC_LISTVIEWW, name.c_str(),
               WS_TABSTOP | LVS_REPORT | LVS_OWNERDATA | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER |
                   LVS_SINGLESEL | LVS_SHOWSELALWAYS,
               WS_EX_CLIENTEDGE, parent, id, place);
  ::SendMessageW(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER);
  ::SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = place.width;
  ::SendMessageW(Handle(), LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  ::SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
  // Some list views (Wine 10's) measure their rows anew for the font without
  // asking; a change of size has every one ask again.
  constexpr UINT kResize = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE;
  ::SetWindowPos(Handle(), nullptr, 0, 0, place.width, place.height + 1, kResize);
  ::SetWindowPos(Handle(), nullptr, 0, 0, place.width, place.height, kResize);
  list_view_proc_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
      Handle(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ListBox::SubclassProc)));
}

void ListBox::Create(HWND parent, int id, const marrowick::Rect& place,
                     const marrowick::win32::StoredControl& stored, HFONT font) {
  Create(parent, id, place, font, marrowick::win32::Wide(stored.accessible_name));
}

void ListBox::EndReset() {
  // Nothing selected, the first line at the top and focused, so that a
  // screen reader entering the list names it. The state moves off the rows
  // that had it: a list view may look at every row to clear all at once.
  SetRowState(selected_row_, 0, LVIS_SELECTED | LVIS_FOCUSED);
  SetRowState(focused_row_, 0, LVIS_FOCUSED);
  ::SendMessageW(Handle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(Lines().Shown()), 0);
  if (Lines().Shown() > 0) {
    SetRowState(0, LVIS_FOCUSED, LVIS_FOCUSED);
    ::SendMessageW(Handle(), LVM_SETSELECTIONMARK, 0, 0);
    ::SendMessageW(Handle(), LVM_ENSUREVISIBLE, 0, FALSE);
  }
  // The one column fills what the vertical scroll bar leaves.
  ::SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

void ListBox::EndInsert() {
  ::SendMessageW(Handle(), LVM_SETITEMCOUNT, static_cast<WPARAM>(Lines().Shown()), LVSICF_NOSCROLL);
  ::SendMessageW(Handle(), LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE_USEHEADER);
  ::InvalidateRect(Handle(), nullptr, TRUE);
}

void ListBox::DrawRow(const DRAWITEMSTRUCT& item) const {
  const int row = static_cast<int>(item.itemID);
  if (row < 0 || row >= Lines().Shown()) {
    return;
  }
  const bool selected = (item.itemState & ODS_SELECTED) != 0;
  RECT cell = item.rcItem;
  ::FillRect(item.hDC, &cell, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  const HGDIOBJ old = ::SelectObject(item.hDC, font_);
  ::SetBkMode(item.hDC, TRANSPARENT);
  ::SetTextColor(item.hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
  const std::wstring text = marrowick::win32::DrawnText(Lines().Line(row));
  constexpr int kIndent = 2;
  cells_->Draw(item.hDC, cell.left + kIndent, cell.top, cell, text);
  ::SelectObject(item.hDC, old);
  if ((item.itemState & ODS_FOCUS) != 0 && ::GetFocus() == Handle()) {
    ::DrawFocusRect(item.hDC, &cell);
  }
}

std::optional<LRESULT> ListBox::Notify(const NMHDR& header) {
  switch (header.code) {
    case LVN_GETDISPINFOW: {
      // Another program, or a screen reader, asking for a row's text.
      auto& info = const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header));
      if ((info.item.mask & LVIF_TEXT) != 0 && info.item.pszText != nullptr &&
          info.item.cchTextMax > 0 && info.item.iItem >= 0 && info.item.iItem < Lines().Shown()) {
        asked_text_ = marrowick::win32::LineText(Lines().Line(info.item.iItem));
        const std::size_t size =
            std::min(asked_text_.size(), static_cast<std::size_t>(info.item.cchTextMax - 1));
        std::copy_n(asked_text_.data(), size, info.item.pszText);
        info.item.pszText[size] = L'\0';
      }
      return 0;
    }
    case LVN_ODFINDITEMW:
      // Type-ahead is ours (SubclassProc), not the list view's.
      return -1;
    case LVN_ITEMCHANGED:
      RowStateChanged(reinterpret_cast<const NMLISTVIEW&>(header));
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<LRESULT> ListBox::Reflected(UINT message, WPARAM /*wparam*/, LPARAM lparam) {
  switch (message) {
    case WM_MEASUREITEM: {
      auto& item = *reinterpret_cast<MEASUREITEMSTRUCT*>(lparam);
      if (item.CtlType != ODT_LISTVIEW) {
        return std::nullopt;
      }
      item.itemHeight = static_cast<UINT>(RowHeight());
      return TRUE;
    }
    case WM_DRAWITEM:
      DrawRow(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
      return TRUE;
    case WM_NOTIFY:
      return Notify(*reinterpret_cast<const NMHDR*>(lparam));
    default:
      return std::nullopt;
  }
}

LRESULT CALLBACK ListBox::SubclassProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = static_cast<ListBox*>(marrowick::win32::Control::Of(window));
  const auto now = static_cast<std::int64_t>(::GetTickCount64());
  switch (message) {
    case WM_CHAR: {
      const auto typed = static_cast<char16_t>(wparam);
      self->controller_.OnText(std::u16string_view(&typed, 1), marrowick::win32::HeldNow(), now);
      // What is typed in the list is the controller's alone.
      return 0;
    }
    case WM_KEYDOWN:
      if (self->controller_.OnKey(marrowick::win32::KeyOf(wparam), marrowick::win32::HeldNow(), {},
                                  now)) {
        return 0;
      }
      break;
    case WM_CONTEXTMENU: {
      const marrowick::ScreenPoint at{static_cast<short>(LOWORD(lparam)),
                                      static_cast<short>(HIWORD(lparam))};
      // (-1, -1): from the keyboard.
      self->controller_.OnMenu(at == marrowick::ScreenPoint{-1, -1}
                                   ? std::nullopt
                                   : std::optional<marrowick::ScreenPoint>(at));
      return 0;
    }
    default:
      break;
  }
  return ::CallWindowProcW(self->list_view_proc_, window, message, wparam, lparam);
}

void ListBox::SelectRow(int row) {
  if (row < 0 || row >= Lines().Shown()) {
    return;
  }
  // The old row first: a list view left to keep one selection itself may
  // clear every row at once, which a screen reader hears of as such.
  if (selected_row_ != row) {
    SetRowState(selected_row_, 0, LVIS_SELECTED);
  }
  SetRowState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ::SendMessageW(Handle(), LVM_SETSELECTIONMARK, 0, row);
  ::SendMessageW(Handle(), LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

void ListBox::SetRowState(int row, UINT state, UINT mask) const {
  if (row < 0) {
    return;
  }
  LVITEMW item{};
  item.state = state;
  item.stateMask = mask;
  ::SendMessageW(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

void ListBox::RowStateChanged(const NMLISTVIEW& change) {
  if ((change.uChanged & LVIF_STATE) == 0) {
    return;
  }
  // Row -1 is every row at once.
  const auto follow = [&change](int& tracked, UINT bit) {
    if ((change.uNewState & bit) != 0 && change.iItem >= 0) {
      tracked = change.iItem;
    } else if ((change.uOldState & bit) != 0 && (change.iItem == tracked || change.iItem < 0)) {
      tracked = -1;
    }
  };
  follow(selected_row_, LVIS_SELECTED);
  follow(focused_row_, LVIS_FOCUSED);
}

std::optional<marrowick::ScreenPoint> ListBox::RowCentre(int row) const {
  RECT place{};
  place.left = LVIR_BOUNDS;
  RECT client{};
  ::GetClientRect(Handle(), &client);
  if (::SendMessageW(Handle(), LVM_GETITEMRECT, static_cast<WPARAM>(row),
                     reinterpret_cast<LPARAM>(&place)) == 0) {
    return std::nullopt;
  }
  POINT centre{(place.left + place.right) / 2, (place.top + place.bottom) / 2};
  if (::PtInRect(&client, centre) == 0) {
    return std::nullopt;
  }
  ::ClientToScreen(Handle(), &centre);
  return marrowick::ScreenPoint{centre.x, centre.y};
}

marrowick::ScreenPoint ListBox::Corner() const {
  POINT corner{0, 0};
  ::ClientToScreen(Handle(), &corner);
  return {corner.x, corner.y};
}

std::optional<marrowick::ListCommand> ListBox::ShowMenu(const marrowick::ListMenu& menu,
                                                        marrowick::ScreenPoint at) {
  const HMENU popup = ::CreatePopupMenu();
  for (const marrowick::ListMenuEntry& entry : menu.entries) {
    std::wstring text = marrowick::win32::Wide(entry.text);
    if (entry.copy_key) {
      text += L"\tCtrl+C";
    }
    ::AppendMenuW(popup, MF_STRING | (entry.enabled ? 0U : MF_GRAYED),
                  static_cast<UINT_PTR>(entry.command) + 1, text.c_str());
  }
  // The menu's own loop takes the thread's keys: Down as often as it takes
  // to reach the entry from none.
  for (int i = 0; i <= menu.highlighted; ++i) {
    ::PostMessageW(Handle(), WM_KEYDOWN, VK_DOWN, 0);
  }
  const auto chosen = static_cast<UINT_PTR>(
      ::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, Handle(), nullptr));
  ::DestroyMenu(popup);
  if (chosen == 0) {
    return std::nullopt;
  }
  return static_cast<marrowick::ListCommand>(chosen - 1);
}

marrowick::ClipboardText& ListBox::Clipboard() {
  return *clipboard_;
}

marrowick::CommandHost& ListBox::Host() {
  return Application::Host();
}
