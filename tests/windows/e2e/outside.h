// The marrowick window seen from another process: started, found, read and
// pressed through window messages and input only, as any other program can.
#pragma once

#include <windows.h>
// After <windows.h>, which it needs.
#include <commctrl.h>

#include <chrono>
#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace e2e {

// Polls `condition` until it holds or `timeout` passes. Posted messages and
// input reach the program after any message sent to it, so a round trip
// proves nothing about them: their effect is waited for.
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// What the runner tells the driver.
struct Options {
  std::wstring marrowick;  // the program, as a Windows path
  std::wstring wine;       // the Unix path of the loader that runs it
  std::wstring shots;      // where screenshots go; empty: none
  int dpi = 96;            // the density the prefix was set to
  bool measure = false;    // print timings instead of testing
  // A share slow to answer, as \\HOST; empty: none. Its share "open" waits
  // on the first look at each name, "read" on each file's first read, "hang"
  // on it for longer than a read is waited for.
  std::wstring slow_share;
};
Options& options();
// Takes one word of the runner's command line into options(); false for a
// word that is none of its options.
bool take_option(const char* word);

// A Unix path as Wine's drive Z: shows it; a Windows path unchanged.
std::wstring windows_path(const std::string& path);

// One room of a room-name block: its number and a name of at most 9 bytes
// (code page 1252).
struct Room {
  std::uint8_t number;
  std::string name;
};
std::string encode_block(const std::vector<Room>& rooms);
void write_file(const std::wstring& path, const std::string& bytes);
// The line the window shows for a room, as UTF-16.
std::wstring room_line(const Room& room);

// The error box the window shows, seen from outside.
struct Box {
  HWND hwnd = nullptr;
  std::wstring caption;
  std::wstring text;
  HWND owner = nullptr;
  HWND ok = nullptr;  // IDOK or IDCANCEL, whichever the system gave
  bool has_other_buttons = false;
};

class Marrowick {
 public:
  // Starts the program with these arguments and waits for its main window.
  explicit Marrowick(const std::vector<std::wstring>& args = {});
  // Started with this show command from its starter (SW_SHOWMAXIMIZED,
  // SW_SHOWMINNOACTIVE, ...), as a shortcut's "Run" setting gives it.
  explicit Marrowick(WORD show);
  // The same under Unix prlimit with this cap on the address space (a byte
  // count or "unlimited"): Wine runs Unix programs outside its own process
  // creation, so the program is found by its window, and its Unix process id
  // is kept for reading /proc.
  Marrowick(const std::vector<std::wstring>& args, const std::string& address_space_cap);
  ~Marrowick();
  Marrowick(const Marrowick&) = delete;
  Marrowick& operator=(const Marrowick&) = delete;

  HWND application() const { return app_; }
  HWND form() const { return form_; }
  HWND button() const { return GetDlgItem(form_, 1); }
  HWND edit() const { return GetDlgItem(form_, 2); }
  HWND list() const { return GetDlgItem(form_, 3); }
  DWORD thread() const { return thread_; }
  bool running() const;
  // Waits up to `timeout` for the process to end; its exit code once it has.
  std::optional<DWORD> wait_for_exit(std::chrono::milliseconds timeout) const;
  // A line of the Unix process's /proc status as written ("State", "Threads");
  // empty when not known.
  std::string unix_status(const char* field) const;
  // A line of the Unix process's /proc status, in kB ("VmPeak", "VmSize");
  // -1 when not known.
  long long unix_status_kb(const char* field) const;
  // Takes address space from the program, from outside (VirtualAllocEx
  // reservations), until only `left` bytes are left under `cap`. Wine maps
  // a large reserve of its own at start that a cap does not see: what is
  // free of it is taken first. False when /proc can't be read.
  bool leave_address_space(std::uint64_t cap, std::uint64_t left) const;

  HWND focus() const;
  int count() const;
  int selected() const;
  std::wstring line(int index) const;
  std::vector<std::wstring> lines() const;  // all of them: for short lists
  // Where the list draws row `index`, in screen coordinates.
  RECT row_on_screen(int index) const;

  void set_path(const std::wstring& path) const;
  // Presses Button1 and returns once the read is done (no box expected).
  void read() const;
  // Presses the focused control with Space, posted, and waits for a box.
  std::optional<Box> space_expecting_box() const;
  // Clicks Button1, posted, and waits for a box.
  std::optional<Box> click_expecting_box() const;
  std::optional<Box> wait_for_box(std::chrono::milliseconds timeout) const;
  // Drops files on the main window the way the shell hands them over: a
  // DROPFILES block in the receiving process, posted as WM_DROPFILES.
  void drop(const std::vector<std::wstring>& paths) const;
  // Waits until the list holds `lines` lines; false on time-out.
  bool wait_for_count(int lines, std::chrono::milliseconds timeout) const;
  // Opens the list's context menu as the Menu key does (WM_CONTEXTMENU at
  // -1, -1) and chooses its entry at `position` with the menu's own keys:
  // Down to it from the entry the menu opens on, `opened_on`, then Return.
  // False when no menu came up.
  bool choose_from_list_menu(int position, int opened_on) const;

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  DWORD thread_ = 0;
  HWND app_ = nullptr;
  HWND form_ = nullptr;
  long unix_pid_ = 0;

  void start(const std::wstring& command, bool unix, int show = -1);
};

// Closes the box with its OK button and waits until it is gone.
bool press_ok(const Box& box);
std::wstring window_text(HWND hwnd);
std::wstring class_name(HWND hwnd);
// A window's rectangle in its parent's client coordinates.
RECT rect_in_parent(HWND child);

// Input through the system's queue, to the foreground window.
bool bring_to_front(HWND form);
void send_keys(const std::vector<INPUT>& keys);
std::vector<INPUT> key_press(WORD vk, bool ctrl = false);
std::vector<INPUT> typed(const std::wstring& text);

std::optional<std::wstring> clipboard_text();
// Hands the clipboard's CF_UNICODETEXT to `look` where the system keeps it,
// as characters and their count up to the terminating zero, without a copy:
// a copy of all lines is hundreds of megabytes. False when there is none.
template <typename Look>
bool look_at_clipboard_text(Look look);
void set_clipboard_text(const std::wstring& text);

template <typename Look>
bool look_at_clipboard_text(Look look) {
  if (!wait_until([] { return OpenClipboard(nullptr) != FALSE; }, std::chrono::seconds(5)))
    return false;
  bool found = false;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      look(chars, wcsnlen(chars, GlobalSize(data) / sizeof(wchar_t)));
      GlobalUnlock(data);
      found = true;
    }
  }
  CloseClipboard();
  return found;
}

// Saves the screen's pixels inside `area` as a 24-bit BMP file.
bool save_screen(const RECT& area, const std::wstring& path);
// The screen's pixels inside `area` as COLORREFs, row by row from the top;
// empty when they can't be read.
std::vector<COLORREF> screen_pixels(const RECT& area);

}  // namespace e2e
