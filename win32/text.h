// Text between the program (UTF-8 names and messages, code page 1252 lines)
// and the Win32 API (UTF-16).
#pragma once

#include <string>
#include <string_view>

namespace marrowick::win32 {

// UTF-8 as UTF-16; bytes that aren't UTF-8 show as U+FFFD.
std::wstring Wide(std::string_view utf8);
// UTF-16 as UTF-8, the way names travel through the program (os/file.h).
std::string Utf8(std::wstring_view utf16);
// A line's code page 1252 bytes as text, by the code page's own table:
// control codes as text/codepage.h's TextChar has them, for the clipboard and
// other programs; DrawnText as DrawnChar has them, for drawing the row.
std::wstring LineText(std::string_view line);
std::wstring DrawnText(std::string_view line);

}  // namespace marrowick::win32
