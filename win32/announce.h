// Telling screen readers what a command did, on Windows: a UI Automation
// notification from the window, which readers speak without moving the focus.
// Systems before Windows 10 (1709) have no such notification, and say nothing.
#pragma once

#include "win32/windows_api.h"

#include <string_view>

namespace marrowick::win32 {

// `text` is UTF-8. Returns whether the system took the notification.
bool Announce(HWND window, std::string_view text);

}  // namespace marrowick::win32
