/*
 * Drives the program from a second process, as a user would: it starts it, finds its windows by
 * class and process id, and works them with messages, keys and the clipboard. The start fills in
 * the window, process and thread handles that the later calls rely on, and the command-line
 * options must be taken in before it. Messages whose answer is needed are sent, while those that
 * may bring up a box or menu are posted and the new window is then waited for. Structures that
 * list messages point to are placed in the program's own memory. The rest makes fixture files and
 * copies the screen.
 */
#include "outside.h"

#include <shlobj.h>  // DROPFILES

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace e2e {
namespace {

using namespace std::chrono_literals;

// Carries the conditions into the EnumWindows callback and the result back out. A pid of 0 accepts
// any process, `visible` set to false accepts hidden windows as well as shown ones, and `found`
// stays null when nothing matches.
struct Search {
  const wchar_t* cls;
  DWORD pid;
  const std::vector<DWORD>* except;
  HWND found;
  bool visible = true;
};

// A named CALLBACK, not a lambda: on 32-bit Windows a lambda converts to a
// plain function pointer only, not to a stdcall one.
BOOL CALLBACK match_top_level(HWND hwnd, LPARAM param) {
  auto* s = reinterpret_cast<Search*>(param);
  DWORD owner_pid = 0;
  GetWindowThreadProcessId(hwnd, &owner_pid);
  if (s->pid != 0 && owner_pid != s->pid)
    return TRUE;
  for (DWORD other : *s->except)
    if (owner_pid == other)
      return TRUE;
  // class_name returns a std::wstring, so this compares the text and not two pointers.
  if (class_name(hwnd) != s->cls || (s->visible && !IsWindowVisible(hwnd)))
    return TRUE;
  s->found = hwnd;
  // Ends the enumeration, so the first match is the one kept.
  return FALSE;
}

// The visible top-level window of class `cls` in process `pid` (any
// process but `except` when pid is 0).
HWND find_top_level(const wchar_t* cls, DWORD pid, const std::vector<DWORD>& except = {},
                    bool visible = true) {
  Search search{cls, pid, &except, nullptr, visible};
  EnumWindows(match_top_level, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Continues each search after the window found last. A process with two such windows is listed
// twice, which does no harm in a list used only to exclude.
std::vector<DWORD> processes_with(const wchar_t* cls) {
  std::vector<DWORD> pids;
  for (HWND hwnd = FindWindowExW(nullptr, nullptr, cls, nullptr); hwnd;
       hwnd = FindWindowExW(nullptr, hwnd, cls, nullptr)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    pids.push_back(pid);
  }
  return pids;
}

// An argument as the command line spells it. Not "quoted": argument-dependent
// lookup would prefer std::quoted, which <chrono> brings in with GCC 14.
std::wstring command_line_argument(const std::wstring& argument) {
  // An empty argument must go on to be quoted, since bare it would vanish from the command line.
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
    return argument;
  std::wstring out = L"\"";
  for (wchar_t c : argument) {
    if (c == L'"')
      out += L'\\';
    out += c;
  }
  return out + L"\"";
}

// Memory in the program's own address space: list-view messages carry
// pointers that the receiving process reads as its own.
class RemoteMemory {
 public:
  // Borrows the process handle, which must stay open as long as this object lives. When the
  // constructor throws, the destructor does not run, and there is nothing to free.
  RemoteMemory(HANDLE process, std::size_t size)
      : process_(process),
        address_(VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)) {
    if (!address_)
      throw std::runtime_error("VirtualAllocEx failed");
  }
  ~RemoteMemory() {
    // Null after release(), when the block is no longer this object's to free.
    if (address_)
      VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
  }
  // A copy would free the same block a second time.
  RemoteMemory(const RemoteMemory&) = delete;
  RemoteMemory& operator=(const RemoteMemory&) = delete;
  // Left in the program: it owns what it was handed.
  void* release() { return std::exchange(address_, nullptr); }
  // The result is an address in the other process: it may be put into messages and structures, but
  // never dereferenced here.
  char* at(std::size_t offset) const { return static_cast<char*>(address_) + offset; }
  void write(std::size_t offset, const void* data, std::size_t size) const {
    if (!WriteProcessMemory(process_, at(offset), data, size, nullptr))
      throw std::runtime_error("WriteProcessMemory failed");
  }
  void read(std::size_t offset, void* data, std::size_t size) const {
    if (!ReadProcessMemory(process_, at(offset), data, size, nullptr))
      throw std::runtime_error("ReadProcessMemory failed");
  }

 private:
  HANDLE process_;
  void* address_;
};

// Counted in characters; the buffers take this times sizeof(wchar_t) in bytes.
constexpr int line_chars = 256;

// Uses the remote block as an LVITEMW at offset 0 with the text buffer right behind it, so
// `memory` must hold both. The item is written in this process's own layout, so both programs need
// the same pointer size.
std::wstring read_line(HWND list, const RemoteMemory& memory, int index) {
  LVITEMW item{};
  item.mask = LVIF_TEXT;
  item.iItem = index;
  item.iSubItem = 0;
  item.pszText = reinterpret_cast<LPWSTR>(memory.at(sizeof(LVITEMW)));
  item.cchTextMax = line_chars;
  memory.write(0, &item, sizeof item);
  const wchar_t nothing = 0;
  // The block may still hold the previous row's text. Ending it at once makes a call that writes
  // nothing read back as an empty line, not as that row again.
  memory.write(sizeof(LVITEMW), &nothing, sizeof nothing);
  const auto length =
      SendMessageW(list, LVM_GETITEMTEXTW, index, reinterpret_cast<LPARAM>(memory.at(0)));
  std::wstring text(line_chars, L'\0');
  memory.read(sizeof(LVITEMW), text.data(), line_chars * sizeof(wchar_t));
  // The whole buffer was copied, with whatever lies behind the terminator; the text is cut at the
  // first null, or kept at 256 characters if there is none.
  text.resize(wcsnlen(text.c_str(), line_chars));
  (void)length;
  return text;
}

}  // namespace

// One instance, made at the first call and handed out by reference, so what take_option stores is
// what the later calls read.
Options& options() {
  static Options opts;
  return opts;
}

// Only a path that starts with a slash is changed: "/tmp/a" becomes "Z:\tmp\a". Each byte becomes
// one wide character, so the path must be plain ASCII.
std::wstring windows_path(const std::string& path) {
  std::wstring wide(path.begin(), path.end());
  if (wide.empty() || wide[0] != L'/')
    return wide;
  for (auto& c : wide)
    if (c == L'/')
      c = L'\\';
  return L"Z:" + wide;
}

// Each room takes ten bytes: its number, then nine name bytes XORed with 0xFF. A short name is
// filled up with 0xFF, which is what a zero byte turns into, and a longer one is cut at nine. Two
// rooms give 8 + 20 + 1 = 29 bytes.
std::string encode_block(const std::vector<Room>& rooms) {
  std::string bytes = "RNBLOCK1";  // any eight bytes
  bytes.reserve(8 + rooms.size() * 10 + 1);
  for (const Room& room : rooms) {
    bytes += static_cast<char>(room.number);
    for (std::size_t i = 0; i < 9; ++i)
      bytes += i < room.name.size() ? static_cast<char>(room.name[i] ^ 0xFF) : '\xFF';
  }
  bytes += '\x1A';  // the closing byte
  return bytes;
}

// Replaces a file of the same name. The handle is closed before the result is checked, so the
// throw leaves no file open, and a short write counts as a failure.
void write_file(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot create a fixture file");
  DWORD written = 0;
  const BOOL ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != bytes.size())
    throw std::runtime_error("cannot write a fixture file");
}

// Builds the line the list should show, reading the name's bytes as code page 1252: number 7 gives
// "Room 07: " and the name.
std::wstring room_line(const Room& room) {
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "Room %.2d: %s", room.number, room.name.c_str());
  wchar_t wide[32];
  // With -1 as the length the count includes the terminator, hence n - 1 below; a failed
  // conversion gives 0 and an empty line.
  const int n = MultiByteToWideChar(1252, 0, narrow, -1, wide, 32);
  return std::wstring(wide, n > 0 ? n - 1 : 0);
}

Marrowick::Marrowick(const std::vector<std::wstring>& args) {
  // The program's path has to come first: CreateProcessW gets no application name and takes it
  // from the command line.
  std::wstring command = command_line_argument(options().marrowick);
  for (const auto& arg : args)
    command += L" " + command_line_argument(arg);
  start(command, false);
}

Marrowick::Marrowick(WORD show) {
  start(command_line_argument(options().marrowick), false, show);
}

Marrowick::Marrowick(const std::vector<std::wstring>& args, const std::string& address_space_cap) {
  // The shell's process id is Wine's: exec keeps it through prlimit and
  // through Wine's loader.
  const std::wstring pid_file = L"C:\\marrowick-e2e\\unix-pid";
  // Removes the file of an earlier run, so that its process id cannot be taken for this one's.
  DeleteFileW(pid_file.c_str());
  // The paths and arguments stand in single quotes for the shell, so none of them may contain one.
  std::wstring inner =
      L"echo $$ >\"$WINEPREFIX/drive_c/marrowick-e2e/unix-pid\"; exec /usr/bin/prlimit --as=" +
      std::wstring(address_space_cap.begin(), address_space_cap.end()) + L" '" + options().wine +
      L"' '" + options().marrowick + L"'";
  for (const auto& arg : args)
    inner += L" '" + arg + L"'";
  // Returns once the main window is up. The shell wrote its id before it became the program, so
  // the file can be read right after.
  start(L"/bin/sh -c " + command_line_argument(inner), true);
  HANDLE file = CreateFileW(pid_file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            0, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    char text[32] = {};
    DWORD got = 0;
    ReadFile(file, text, sizeof text - 1, &got, nullptr);
    CloseHandle(file);
    // Stops at the line's end, and gives 0 for an empty file, which unix_status treats as no
    // process id.
    unix_pid_ = std::atol(text);
  }
}

// Launches the program and waits for its main window. A directly started program is known by its
// process id at once; with `unix` set, pid_ is learnt from the window, so the order of the steps
// below matters.
void Marrowick::start(const std::wstring& command_line, bool unix, int show) {
  // CreateProcessW may write into the command line it is given, so it gets a copy of its own.
  std::wstring command = command_line;
  // Taken before the launch: while pid_ is 0, this list is what tells the new main window from
  // those of programs already running.
  const auto before = processes_with(L"TForm1");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (show >= 0) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
  }
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &info))
    throw std::runtime_error("cannot start marrowick.exe");
  if (!unix) {
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
  } else {
    // That handle is no Windows process's: the program is found by its
    // window instead.
    CloseHandle(info.hProcess);
  }
  CloseHandle(info.hThread);
  wait_until(
      [&] {
        // Started minimised, the main window is there but hidden.
        form_ = find_top_level(L"TForm1", pid_, before, show != SW_SHOWMINNOACTIVE);
        return form_ != nullptr;
      },
      30s);
  if (!form_)
    throw std::runtime_error("marrowick's main window did not appear");
  // Gives the thread that focus() asks about and, for a start through the shell, the process id
  // that was still missing.
  thread_ = GetWindowThreadProcessId(form_, &pid_);
  // Only the start through the shell gets here without a handle; waiting, remote memory and
  // termination all need one.
  if (!process_)
    process_ = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid_);
  WaitForInputIdle(process_, 10000);
  app_ = find_top_level(L"TApplication", pid_);
  // Idle and active: a round trip through its queue.
  SendMessageTimeoutW(form_, WM_NULL, 0, 0, SMTO_NORMAL, 10000, nullptr);
}

// Reads one field from the process's status file under /proc. The result is the rest of the line
// without leading blanks, such as "1234 kB", and is empty when the id, the file or the field is
// missing.
std::string Marrowick::unix_status(const char* field) const {
  if (unix_pid_ <= 0)
    return "";
  const std::wstring path = L"Z:\\proc\\" + std::to_wstring(unix_pid_) + L"\\status";
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return "";
  std::string text(8192, '\0');
  DWORD got = 0;
  ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr);
  CloseHandle(file);
  text.resize(got);
  // The newline in front ties the match to the start of a line, so a field whose name merely ends
  // the same way is not found. The file's very first line cannot be found either.
  const std::string key = std::string("\n") + field + ":";
  auto at = text.find(key);
  if (at == std::string::npos)
    return "";
  at = text.find_first_not_of(" \t", at + key.size());
  return at == std::string::npos ? "" : text.substr(at, text.find('\n', at) - at);
}

// Conversion stops at the unit, so "1234 kB" gives 1234; -1 stands for a field that could not be
// read.
long long Marrowick::unix_status_kb(const char* field) const {
  const std::string value = unix_status(field);
  return value.empty() ? -1 : std::atoll(value.c_str());
}

// Reserves address space inside the program until only about `left` bytes remain under `cap`, both
// in bytes. With 700 MiB free and 100 to leave, pieces of 512, 64, 16 and 8 MiB are kept. The
// reservations are not given back and last as long as the program does.
bool Marrowick::leave_address_space(std::uint64_t cap, std::uint64_t left) const {
  auto free_under_cap = [&]() -> long long {
    const long long size_kb = unix_status_kb("VmSize");
    return size_kb < 0 ? -1 : static_cast<long long>(cap) - size_kb * 1024;
  };
  // Negative when the size cannot be read, and also when the program is already over the cap.
  if (free_under_cap() < 0)
    return false;
  // Down to the allocation granularity: pieces of Wine's reserve left between
  // the program's own mappings would give the list room the cap doesn't see.
  for (std::uint64_t chunk = 1ULL << 30; chunk >= (1ULL << 16);) {
    void* taken = VirtualAllocEx(process_, nullptr, chunk, MEM_RESERVE, PAGE_NOACCESS);
    // A piece that still leaves enough is kept and the same size tried again. Otherwise it is
    // given back and the size halved; an unreadable status counts as too little, so the loop still
    // ends.
    if (taken && free_under_cap() >= static_cast<long long>(left))
      continue;
    if (taken)
      VirtualFreeEx(process_, taken, 0, MEM_RELEASE);
    chunk /= 2;
  }
  return true;
}

// Asks the window to close first and terminates the process only after five seconds. The second
// wait gives it time to be gone before the caller goes on.
Marrowick::~Marrowick() {
  if (running()) {
    PostMessageW(form_, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(process_, 5000) != WAIT_OBJECT_0) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, 5000);
    }
  }
  CloseHandle(process_);
}

// A wait of zero only asks: a timeout means that the process has not ended.
bool Marrowick::running() const {
  return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// The exit code is read only after the wait has succeeded, because a process still running would
// report STILL_ACTIVE as its code. Nothing is returned on a timeout.
std::optional<DWORD> Marrowick::wait_for_exit(std::chrono::milliseconds timeout) const {
  DWORD code = 0;
  if (!process_ ||
      WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0 ||
      !GetExitCodeProcess(process_, &code))
    return std::nullopt;
  return code;
}

// GetFocus would answer only for the calling thread, so the program's window thread is asked about
// instead. Null when nothing has the focus or the query fails.
HWND Marrowick::focus() const {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  return GetGUIThreadInfo(thread_, &info) ? info.hwndFocus : nullptr;
}

int Marrowick::count() const {
  return static_cast<int>(SendMessageW(list(), LVM_GETITEMCOUNT, 0, 0));
}

// Starting from -1 makes the search include the first row; the answer is -1 when none is selected.
int Marrowick::selected() const {
  return static_cast<int>(
      SendMessageW(list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

std::wstring Marrowick::line(int index) const {
  RemoteMemory memory(process_, sizeof(LVITEMW) + line_chars * sizeof(wchar_t));
  return read_line(list(), memory, index);
}

std::vector<std::wstring> Marrowick::lines() const {
  // One block serves all rows, which spares an allocation in the program for each line.
  RemoteMemory memory(process_, sizeof(LVITEMW) + line_chars * sizeof(wchar_t));
  std::vector<std::wstring> out;
  const int n = count();
  for (int i = 0; i < n; ++i)
    out.push_back(read_line(list(), memory, i));
  return out;
}

RECT Marrowick::row_on_screen(int index) const {
  RemoteMemory memory(process_, sizeof(RECT));
  RECT rect{};
  // The message reads its request from `left` and then overwrites the rectangle with the answer,
  // so the structure travels both ways.
  rect.left = LVIR_BOUNDS;
  memory.write(0, &rect, sizeof rect);
  if (!SendMessageW(list(), LVM_GETITEMRECT, static_cast<WPARAM>(index),
                    reinterpret_cast<LPARAM>(memory.at(0))))
    return {};
  memory.read(0, &rect, sizeof rect);
  // The list answers in its own client coordinates; the two corners are mapped as two points. A
  // row the list refuses has already returned an empty rectangle.
  MapWindowPoints(list(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

void Marrowick::set_path(const std::wstring& path) const {
  // The system itself carries WM_SETTEXT's string over to the other process, so no remote memory
  // is needed here.
  SendMessageW(edit(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
}

// Sends the click and so waits for the whole command. Where a box is expected use
// click_expecting_box, since this call would hang on the open box until its timeout.
void Marrowick::read() const {
  DWORD_PTR result = 0;
  // Generous: it returns once the lines are sorted and listed.
  if (!SendMessageTimeoutW(button(), BM_CLICK, 0, 0, SMTO_NORMAL, 300000, &result))
    throw std::runtime_error("the click did not return (a box up?)");
}

std::optional<Box> Marrowick::space_expecting_box() const {
  const HWND target = focus();
  // The last argument holds a repeat count of 1 and scan code 0x39; the release below also sets
  // the two top bits, for a key that was down and is now let go.
  PostMessageW(target, WM_KEYDOWN, VK_SPACE, 0x00390001);
  PostMessageW(target, WM_KEYUP, VK_SPACE, static_cast<LPARAM>(0xC0390001u));
  return wait_for_box(60s);
}

std::optional<Box> Marrowick::click_expecting_box() const {
  PostMessageW(button(), BM_CLICK, 0, 0);
  return wait_for_box(300s);
}

// Waits for a dialog of the program's and collects what a test checks. The wait also ends when the
// program does, and then, as on a timeout, nothing is returned.
std::optional<Box> Marrowick::wait_for_box(std::chrono::milliseconds timeout) const {
  HWND hwnd = nullptr;
  if (!wait_until(
          [&] {
            hwnd = find_top_level(L"#32770", pid_);
            return hwnd != nullptr || !running();
          },
          timeout) ||
      !hwnd)
    return std::nullopt;
  // Its controls are made before it shows; a round trip lets it settle.
  SendMessageTimeoutW(hwnd, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
  Box box;
  box.hwnd = hwnd;
  box.caption = window_text(hwnd);
  box.text = window_text(GetDlgItem(hwnd, 0xFFFF));
  box.owner = GetWindow(hwnd, GW_OWNER);
  // The first visible button of the two ids counts as the OK button; any other visible button only
  // sets the flag below.
  for (int id : {IDOK, IDCANCEL}) {
    HWND button = GetDlgItem(hwnd, id);
    if (button && IsWindowVisible(button) && !box.ok)
      box.ok = button;
  }
  for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    if (child != box.ok && IsWindowVisible(child) && class_name(child) == L"Button")
      box.has_other_buttons = true;
  return box;
}

// Builds the block a file drop carries: the header, each path with its terminator, and one more
// null to end the list. "a" and "b" become a, 0, b, 0, 0. The message is posted, so the call
// returns before the drop is handled.
void Marrowick::drop(const std::vector<std::wstring>& paths) const {
  std::wstring names;
  for (const auto& path : paths)
    names += path + L'\0';
  names += L'\0';
  DROPFILES header{};
  // The offset of the names from the start of the block, which is where the second write puts
  // them.
  header.pFiles = sizeof header;
  header.fWide = TRUE;
  const std::size_t size = sizeof header + names.size() * sizeof(wchar_t);
  RemoteMemory block(process_, size);
  block.write(0, &header, sizeof header);
  block.write(sizeof header, names.data(), names.size() * sizeof(wchar_t));
  PostMessageW(form_, WM_DROPFILES, reinterpret_cast<WPARAM>(block.release()), 0);
}

bool Marrowick::wait_for_count(int lines, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return count() == lines; }, timeout);
}

// `opened_on` is the position highlighted when the menu opens: to reach 3 from 1 takes two presses
// of Down. Returns false if no menu came, and true once the keys are posted, without waiting for
// the command.
bool Marrowick::choose_from_list_menu(int position, int opened_on) const {
  // Posted while a command is still ending, the message is dropped as input:
  // it is posted again until the menu comes.
  HWND menu = nullptr;
  for (int tries = 0; tries < 10 && !menu && running(); ++tries) {
    // Coordinates of -1, -1 mark a menu asked for by keyboard, not at a mouse position.
    PostMessageW(list(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(list()), MAKELPARAM(-1, -1));
    wait_until(
        [&] {
          menu = find_top_level(L"#32768", pid_);
          return menu != nullptr;
        },
        2s);
  }
  if (!menu)
    return false;
  for (int i = opened_on; i < position; ++i)
    PostMessageW(menu, WM_KEYDOWN, VK_DOWN, 0);
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  return true;
}

// True only once the box's window is gone, so the caller can go on without finding the old box
// again.
bool press_ok(const Box& box) {
  PostMessageW(box.ok, BM_CLICK, 0, 0);
  return wait_until([&] { return !IsWindow(box.hwnd); }, 10s);
}

// Holds at most 1023 characters, and is empty when the window does not answer within five seconds.
std::wstring window_text(HWND hwnd) {
  wchar_t text[1024] = {};
  // WM_GETTEXT rather than GetWindowText: the latter reads another
  // process's controls from a cache, not from the control.
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 5000,
                      nullptr);
  return text;
}

std::wstring class_name(HWND hwnd) {
  wchar_t name[256] = {};
  GetClassNameW(hwnd, name, 256);
  return name;
}

RECT rect_in_parent(HWND child) {
  RECT rect{};
  GetWindowRect(child, &rect);
  MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// Asks again on each try, because Windows may refuse the foreground to a process that does not
// have it.
bool bring_to_front(HWND form) {
  return wait_until(
      [&] {
        SetForegroundWindow(form);
        return GetForegroundWindow() == form;
      },
      10s);
}

// The keys go to whichever window has the focus, so the form must be brought to the front first.
void send_keys(const std::vector<INPUT>& keys) {
  SendInput(static_cast<UINT>(keys.size()), const_cast<INPUT*>(keys.data()), sizeof(INPUT));
}

// Control goes down before the key and up after it. Without `ctrl` the result is exactly press and
// release, in that order, which typed() relies on when it takes Shift's two halves apart.
std::vector<INPUT> key_press(WORD vk, bool ctrl) {
  std::vector<INPUT> keys;
  auto add = [&](WORD key, bool up) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(key, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    keys.push_back(input);
  };
  if (ctrl)
    add(VK_CONTROL, false);
  add(vk, false);
  add(vk, true);
  if (ctrl)
    add(VK_CONTROL, true);
  return keys;
}

// Turns "A" into Shift down, A down, A up, Shift up. Only the Shift bit of the layout's answer is
// used, so the text must keep to characters typed with Shift or with no modifier.
std::vector<INPUT> typed(const std::wstring& text) {
  std::vector<INPUT> keys;
  for (wchar_t c : text) {
    const SHORT scan = VkKeyScanW(c);
    const bool shift = (scan >> 8) & 1;
    if (shift) {
      auto down = key_press(VK_SHIFT);
      keys.push_back(down[0]);
    }
    for (const INPUT& input : key_press(LOBYTE(scan)))
      keys.push_back(input);
    if (shift) {
      auto up = key_press(VK_SHIFT);
      keys.push_back(up[1]);
    }
  }
  return keys;
}

// Only one program can have the clipboard open at a time, hence the retries. Nothing is returned
// both when it stays taken and when it holds no text.
std::optional<std::wstring> clipboard_text() {
  if (!wait_until([] { return OpenClipboard(nullptr) != FALSE; }, 5s))
    return std::nullopt;
  std::optional<std::wstring> text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      // Copies the characters while the memory is locked; the pointer is not to be used after
      // that.
      text = chars;
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

void set_clipboard_text(const std::wstring& text) {
  if (!wait_until([] { return OpenClipboard(nullptr) != FALSE; }, 5s))
    return;
  EmptyClipboard();
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  if (HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
    std::memcpy(GlobalLock(memory), text.c_str(), bytes);
    GlobalUnlock(memory);
    // From here on the system owns the memory, so it is not freed here.
    SetClipboardData(CF_UNICODETEXT, memory);
  }
  CloseClipboard();
}

namespace {

// A copy of the screen's `area` in a bitmap of `bits_per_pixel`, top-down or
// bottom-up; `bits` is null when it could not be made.
class ScreenCopy {
 public:
  // An empty area returns before anything is made, which leaves `bits` and screen_ null; the
  // destructor goes by screen_.
  ScreenCopy(const RECT& area, WORD bits_per_pixel, bool top_down)
      : width(area.right - area.left), height(area.bottom - area.top) {
    if (width <= 0 || height <= 0) {
      return;
    }
    screen_ = GetDC(nullptr);
    memory_ = CreateCompatibleDC(screen_);
    header.biSize = sizeof header;
    header.biWidth = width;
    // In a bitmap header a negative height means that the top row comes first.
    header.biHeight = top_down ? -height : height;
    header.biPlanes = 1;
    header.biBitCount = bits_per_pixel;
    header.biCompression = BI_RGB;
    BITMAPINFO info{};
    info.bmiHeader = header;
    void* bits_made = nullptr;
    bitmap_ = CreateDIBSection(screen_, &info, DIB_RGB_COLORS, &bits_made, nullptr, 0);
    old_ = SelectObject(memory_, bitmap_);
    if (BitBlt(memory_, 0, 0, width, height, screen_, area.left, area.top, SRCCOPY)) {
      // GDI may still hold the copy in its batch; it has to be carried out before the pixels are
      // read straight from memory.
      GdiFlush();
      bits = bits_made;
    }
  }
  ~ScreenCopy() {
    if (screen_ == nullptr) {
      return;
    }
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(memory_, old_);
    DeleteObject(bitmap_);
    DeleteDC(memory_);
    ReleaseDC(nullptr, screen_);
  }
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;

  const int width;
  const int height;
  BITMAPINFOHEADER header{};
  // Points into the bitmap, so it is valid only while this object lives.
  const void* bits = nullptr;

 private:
  HDC screen_ = nullptr;
  HDC memory_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

}  // namespace

// Gives the pixels row by row from the top, so x, y is at y * width + x; empty when the copy
// failed.
std::vector<COLORREF> screen_pixels(const RECT& area) {
  const ScreenCopy copy(area, 32, true);
  std::vector<COLORREF> pixels;
  if (copy.bits == nullptr) {
    return pixels;
  }
  const auto* bgrx = static_cast<const std::uint32_t*>(copy.bits);
  pixels.reserve(static_cast<std::size_t>(copy.width) * copy.height);
  for (int i = 0; i < copy.width * copy.height; ++i) {
    const std::uint32_t p = bgrx[i];
    // The bitmap has red in the high byte and COLORREF in the low one: 0xFF8000 becomes RGB(255,
    // 128, 0).
    pixels.push_back(RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
  }
  return pixels;
}

bool save_screen(const RECT& area, const std::wstring& path) {
  // Bottom-up, 24 bits, as a BMP file stores it.
  ScreenCopy copy(area, 24, false);
  if (copy.bits == nullptr) {
    return false;
  }
  // Bitmap rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and are stored in
  // 16.
  const DWORD stride = ((copy.width * 3) + 3) & ~3;
  const DWORD image = stride * copy.height;
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels start right after the two headers, in the order the bytes are appended below.
  file.bfOffBits = sizeof file + sizeof copy.header;
  file.bfSize = file.bfOffBits + image;
  copy.header.biSizeImage = image;
  std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
  bytes.append(reinterpret_cast<const char*>(&copy.header), sizeof copy.header);
  bytes.append(static_cast<const char*>(copy.bits), image);
  write_file(path, bytes);
  return true;
}

// Stores one command-line option and returns false for a word it does not know, leaving that to
// the caller.
bool take_option(const char* word) {
  Options& opts = options();
  const std::string arg = word;
  const auto value = [&](const char* name) -> const char* {
    const std::size_t n = std::strlen(name);
    // Points at what follows the name inside `word`, so an option with nothing after the equals
    // sign gives an empty value, not null.
    return arg.compare(0, n, name) == 0 ? word + n : nullptr;
  };
  if (const char* v = value("--marrowick=")) {
    opts.marrowick = windows_path(v);
  } else if (const char* v = value("--shots=")) {
    opts.shots = windows_path(v);
  } else if (const char* v = value("--wine=")) {
    opts.wine.assign(v, v + std::strlen(v));
  } else if (const char* v = value("--dpi=")) {
    opts.dpi = std::atoi(v);
  } else if (const char* v = value("--slow-share=")) {
    opts.slow_share = windows_path(v);
  } else if (arg == "--measure") {
    opts.measure = true;
  } else {
    return false;
  }
  return true;
}

}  // namespace e2e
