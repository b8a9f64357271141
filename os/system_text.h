// Text the Windows API hands back, UTF-16, as the rest of the program takes
// names and messages, UTF-8 (os/file.h): the one rule for every layer above
// the OS layer, so a name reads the same wherever it came from. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace marrowick {

// A lone surrogate, which names may hold but UTF-8 can't, gets the three
// bytes UTF-8's scheme would give it: the name is still shown, and a file
// opened by it is refused rather than another one opened.
std::string SystemTextUtf8(std::wstring_view utf16);

}  // namespace marrowick
