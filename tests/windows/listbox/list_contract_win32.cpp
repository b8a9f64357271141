// The list's behaviours (window_rules/list_contract.h) on the Win32 list box,
// in a window of the test's own: keys as input (SendInput), the real context
// menu read and worked with keys while it is up, and the system's clipboard.
#include "win32/application.h"
#include "win32/control.h"
#include "win32/listbox.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "window_rules/list_contract.h"

namespace {

using list_contract::MenuEntry;
using namespace std::chrono_literals;

constexpr wchar_t kWindowClass[] = L"ListContractWindow";
constexpr int kListId = 3;

// Dispatches what comes until nothing has come for `quiet`.
void Pump(std::chrono::milliseconds quiet = 60ms) {
  auto last = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - last < quiet) {
    MSG message{};
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
      last = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(2ms);
    }
  }
}

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

// Presses `key` with `held` held down, as the keyboard would, and lets the
// window handle it.
void Press(WORD key, WORD held = 0) {
  std::vector<INPUT> keys;
  if (held != 0) {
    keys.push_back(Key(held, false));
  }
  keys.push_back(Key(key, false));
  keys.push_back(Key(key, true));
  if (held != 0) {
    keys.push_back(Key(held, true));
  }
  SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
  Pump();
}

// The context menu while it is up, found by the thread timer that the
// menu's own message loop dispatches.
struct MenuUse {
  std::u16string choose;
  std::vector<MenuEntry> entries;
  bool seen = false;
  bool done = false;
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};
MenuUse* menu_use = nullptr;

// A window of this thread's, shown, of the system class `name`, while one is.
struct Sought {
  const wchar_t* name;
  HWND found = nullptr;
};

BOOL CALLBACK FindShown(HWND window, LPARAM sought) {
  auto& wanted = *reinterpret_cast<Sought*>(sought);
  wchar_t name[16] = {};
  GetClassNameW(window, name, 16);
  if (std::wstring(name) == wanted.name && IsWindowVisible(window) != 0) {
    wanted.found = window;
    return FALSE;
  }
  return TRUE;
}

HWND ShownOfThread(const wchar_t* name) {
  Sought sought{name};
  EnumThreadWindows(GetCurrentThreadId(), &FindShown, reinterpret_cast<LPARAM>(&sought));
  return sought.found;
}

// The thread's popup menu window while one is shown.
HWND ShownMenu() {
  return ShownOfThread(L"#32768");
}

// The texts of the message boxes the application's report showed, each
// read and closed by the timer the box's own loop dispatches.
std::vector<std::string> reported;

void CALLBACK CloseReport(HWND, UINT, UINT_PTR, DWORD) {
  const HWND box = ShownOfThread(L"#32770");
  if (box == nullptr) {
    return;
  }
  wchar_t text[256] = {};
  constexpr int kMessageText = 0xFFFF;  // the static control a message box shows its text in
  GetDlgItemTextW(box, kMessageText, text, 256);
  const std::wstring_view shown(text);
  reported.emplace_back(shown.begin(), shown.end());
  PostMessageW(box, WM_COMMAND, IDOK, 0);
}

// How long a menu is waited for, and left up when its choice can't be made.
constexpr std::chrono::seconds kMenuWait(3);

void CALLBACK LookAtMenu(HWND, UINT, UINT_PTR, DWORD) {
  MenuUse& use = *menu_use;
  const HWND popup = ShownMenu();
  if (popup == nullptr) {
    use.done = use.seen || std::chrono::steady_clock::now() - use.started > kMenuWait;
    return;
  }
  if (use.seen) {
    // A choice that can't be made leaves the menu up.
    if (std::chrono::steady_clock::now() - use.started > kMenuWait) {
      EndMenu();
    }
    return;
  }
  use.seen = true;
  const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
  int chosen = -1;
  int highlighted = -1;
  for (int item = 0; item < GetMenuItemCount(menu); ++item) {
    wchar_t text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(item), text, 256, MF_BYPOSITION);
    std::wstring name = text;
    // Without the key shown beside it.
    if (const std::size_t tab = name.find(L'\t'); tab != std::wstring::npos) {
      name.resize(tab);
    }
    const UINT state = GetMenuState(menu, static_cast<UINT>(item), MF_BYPOSITION);
    use.entries.push_back({std::u16string(name.begin(), name.end()),
                           (state & (MF_GRAYED | MF_DISABLED)) == 0, (state & MF_HILITE) != 0});
    if (use.entries.back().highlighted) {
      highlighted = item;
    }
    if (!use.choose.empty() && use.entries.back().text == use.choose) {
      chosen = item;
    }
  }
  // The menu's keys, handled by its own loop: Down from the highlighted entry
  // to the one chosen, Enter.
  if (chosen < 0) {
    PostMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0);
    return;
  }
  for (int i = highlighted; i < chosen; ++i) {
    PostMessageW(popup, WM_KEYDOWN, VK_DOWN, 0);
  }
  PostMessageW(popup, WM_KEYDOWN, VK_RETURN, 0);
}

// The list view's word of each row whose state changed (LVN_ITEMCHANGED to
// the window), while a test listens.
struct StateChange {
  int row;
  UINT old_state;
  UINT new_state;
};
std::vector<StateChange>* heard_changes = nullptr;
// Whether the list view, which tells its parent of each key it is given
// (LVN_KEYDOWN), was given a Backspace.
bool heard_backspace = false;

class Win32ListDriver final : public list_contract::ListDriver {
 public:
  Win32ListDriver() {
    reported.clear();
    static const bool registered = [] {
      WNDCLASSEXW window_class{};
      window_class.cbSize = sizeof window_class;
      window_class.lpfnWndProc = &Win32ListDriver::WindowProc;
      window_class.hInstance = GetModuleHandleW(nullptr);
      window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
      window_class.lpszClassName = kWindowClass;
      const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
      InitCommonControlsEx(&controls);
      return RegisterClassExW(&window_class) != 0;
    }();
    EXPECT_TRUE(registered);
    window_ = CreateWindowExW(0, kWindowClass, L"List", WS_OVERLAPPEDWINDOW, 50, 50, 320, 240,
                              nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    font_ =
        CreateFontW(-12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, L"Courier New");
    box_.Create(window_, kListId, marrowick::Rect{0, 0, 300, 200}, font_, L"Rooms");
    ShowWindow(window_, SW_SHOWNORMAL);
    const auto end = std::chrono::steady_clock::now() + 10s;
    while (GetForegroundWindow() != window_ && std::chrono::steady_clock::now() < end) {
      SetForegroundWindow(window_);
      Pump(20ms);
    }
    SetFocus(box_.Handle());
    Pump();
    EXPECT_EQ(GetFocus(), box_.Handle()) << "the list did not get the focus";
  }

  ~Win32ListDriver() override {
    DestroyWindow(window_);
    DeleteObject(font_);
  }

  Win32ListDriver(const Win32ListDriver&) = delete;
  Win32ListDriver& operator=(const Win32ListDriver&) = delete;

  marrowick::LineList& Lines() override { return box_.Lines(); }
  void Add(std::string_view line) override { box_.Lines().Add(line); }

  std::vector<std::u16string> ShownRows() override {
    std::vector<std::u16string> rows;
    const auto count = static_cast<int>(SendMessageW(box_.Handle(), LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
      wchar_t text[512] = {};
      LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = text;
      item.cchTextMax = 512;
      SendMessageW(box_.Handle(), LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                   reinterpret_cast<LPARAM>(&item));
      const std::wstring_view shown(text);
      rows.emplace_back(shown.begin(), shown.end());
    }
    return rows;
  }

  int SelectedRow() override {
    return static_cast<int>(
        SendMessageW(box_.Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  }

  void SelectRowByKeys(int row) override {
    Press(VK_HOME);
    for (int i = 0; i < row; ++i) {
      Press(VK_DOWN);
    }
  }

  void Type(char16_t key) override {
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(key));
    ASSERT_NE(scan, -1) << "no key types it";
    Press(LOBYTE(scan), (HIBYTE(scan) & 1) != 0 ? VK_SHIFT : 0);
  }

  void PressCopyKey() override { Press('C', VK_CONTROL); }

  bool PressBackspace() override {
    heard_backspace = false;
    Press(VK_BACK);
    return heard_backspace;
  }

  std::vector<MenuEntry> UseMenu(std::u16string_view choose) override {
    MenuUse use;
    use.choose = choose;
    menu_use = &use;
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, &LookAtMenu);
    const UINT_PTR box_timer = SetTimer(nullptr, 0, 20, &CloseReport);
    // What the system sends for the Menu key.
    PostMessageW(box_.Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(box_.Handle()),
                 MAKELPARAM(-1, -1));
    while (!use.done) {
      Pump(10ms);
    }
    KillTimer(nullptr, timer);
    KillTimer(nullptr, box_timer);
    menu_use = nullptr;
    Pump();
    EXPECT_TRUE(use.seen) << "no menu came up";
    return use.entries;
  }

  std::optional<std::u16string> Clipboard() override {
    if (!OpenClipboardSoon()) {
      return std::nullopt;
    }
    std::optional<std::u16string> text;
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
      if (const auto* chars = static_cast<const char16_t*>(GlobalLock(data))) {
        text = chars;
        GlobalUnlock(data);
      }
    }
    CloseClipboard();
    return text;
  }

  bool LeaveNoMemory() override {
    left_.memory = 0;
    return true;
  }

  std::vector<std::string> Reported() override { return reported; }

  void SetClipboard(const std::u16string& text) override {
    if (!OpenClipboardSoon()) {
      return;
    }
    EmptyClipboard();
    const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      std::copy_n(text.c_str(), text.size() + 1, static_cast<char16_t*>(GlobalLock(memory)));
      GlobalUnlock(memory);
      SetClipboardData(CF_UNICODETEXT, memory);
    }
    CloseClipboard();
  }

 private:
  bool OpenClipboardSoon() {
    const auto end = std::chrono::steady_clock::now() + 5s;
    while (OpenClipboard(window_) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the clipboard could not be opened";
        return false;
      }
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }

  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NOTIFY &&
        reinterpret_cast<const NMHDR*>(lparam)->code == static_cast<UINT>(LVN_KEYDOWN) &&
        reinterpret_cast<const NMLVKEYDOWN*>(lparam)->wVKey == VK_BACK) {
      heard_backspace = true;
    }
    if (message == WM_NOTIFY && heard_changes != nullptr) {
      const auto& change = *reinterpret_cast<const NMLISTVIEW*>(lparam);
      if (change.hdr.code == LVN_ITEMCHANGED && (change.uChanged & LVIF_STATE) != 0) {
        heard_changes->push_back({change.iItem, change.uOldState, change.uNewState});
      }
    }
    // The list answers its own messages, given back to it as a form does.
    if (const std::optional<LRESULT> answer =
            marrowick::win32::Control::Reflect(window, message, wparam, lparam)) {
      return *answer;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  HWND window_ = nullptr;
  HFONT font_ = nullptr;
  marrowick::MemoryHeadroom::Bytes left_;
  ListBox box_{[this] { return left_; }};
};

// The rows whose state changed while `act` ran.
template <typename Act>
std::vector<int> ChangedRows(Act act) {
  std::vector<StateChange> changes;
  heard_changes = &changes;
  act();
  Pump();
  heard_changes = nullptr;
  std::vector<int> rows;
  for (const StateChange& change : changes) {
    if (change.old_state != change.new_state &&
        std::find(rows.begin(), rows.end(), change.row) == rows.end()) {
      rows.push_back(change.row);
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

int RowWith(HWND list, UINT flag) {
  return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), flag));
}

// A screen reader hears of every row whose state changes. Type-ahead and a
// read, which replaces the lines, change the row they leave and the row they
// go to, and no other; after a read the first line has the focus, not the
// selection, so that entering the list names a line.
TEST(Win32ListRowStatesTest, TypeAheadAndReadsChangeOnlyTheRowsTheyLeaveAndGoTo) {
  Win32ListDriver list;
  const HWND view = GetWindow(FindWindowW(kWindowClass, L"List"), GW_CHILD);
  ASSERT_NE(view, nullptr);
  // The sample block's rooms, in file order.
  const std::vector<std::string> rooms = {
      "Room 07: K\xFC"
      "che",
      "Room 01: Entr\xE9"
      "e",
      "Room 04: Study",
      "Room 120: Belfry",
      "Room 12: Sal\xF3"
      "n",
      "Room 03: Kitchen",
      "Room 15: Fa\xE7"
      "ade",
      "Room 04: study",
      "Room 33: \x8C"
      "uvre",
      "Room 09: Ballroom"};
  const auto read = [&] {
    const marrowick::LineList::Batch batch(list.Lines());
    for (const std::string& room : rooms) {
      list.Add(room);
    }
    list.Lines().SetSorted(true);
  };
  EXPECT_EQ(ChangedRows(read), std::vector<int>{0});
  EXPECT_EQ(RowWith(view, LVNI_FOCUSED), 0) << "the first line has the focus";
  EXPECT_EQ(RowWith(view, LVNI_SELECTED), -1);

  // "Room 1" and "Room 12" find "Room 120: Belfry", "Room 12:" the line after.
  for (const char16_t key : std::u16string_view(u"Room 12:")) {
    const int left = RowWith(view, LVNI_SELECTED);
    const int focused = RowWith(view, LVNI_FOCUSED);
    const std::vector<int> changed = ChangedRows([&] { list.Type(key); });
    const int reached = RowWith(view, LVNI_SELECTED);
    for (const int row : changed) {
      EXPECT_TRUE(row == left || row == focused || row == reached)
          << "typing " << static_cast<char>(key) << " changed row " << row << ", going from "
          << left << " (focus " << focused << ") to " << reached;
    }
  }
  ASSERT_EQ(RowWith(view, LVNI_SELECTED), 7);
  EXPECT_EQ(list.ShownRows()[7], u"Room 12: Sal\u00F3n");

  EXPECT_EQ(ChangedRows(read), (std::vector<int>{0, 7}));
  EXPECT_EQ(RowWith(view, LVNI_FOCUSED), 0);
  EXPECT_EQ(RowWith(view, LVNI_SELECTED), -1) << "a read leaves nothing selected";
}

}  // namespace

namespace list_contract {

std::unique_ptr<ListDriver> MakeListDriver() {
  return std::make_unique<Win32ListDriver>();
}

INSTANTIATE_TEST_SUITE_P(Win32, ListContractTest, testing::ValuesIn(kListCases), CaseName);

}  // namespace list_contract

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // The program's own application object: its one report shows the errors.
  Application application;
  return RUN_ALL_TESTS();
}
