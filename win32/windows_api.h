// <windows.h> for the Win32 window, and what the window takes from it that
// <windows.h> spells awkwardly.
#pragma once

#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <shellapi.h>

// <windows.h> maps FormatMessage to FormatMessageA by a macro, which would
// rename the program's own (text/messages.h).
#undef FormatMessage

namespace marrowick::win32 {

// One of the system's cursors (IDC_ARROW, IDC_WAIT), through the UTF-16 API.
inline HCURSOR SystemCursor(LPCSTR id) {
  return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(reinterpret_cast<ULONG_PTR>(id)));
}

// Whether the key is held down now, as the message being handled saw it.
inline bool KeyHeld(int key) {
  return (::GetKeyState(key) & 0x8000) != 0;
}

}  // namespace marrowick::win32
