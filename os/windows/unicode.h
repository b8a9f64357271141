// UTF-8, as the program's names travel, and the UTF-16 Windows takes: for the
// Windows implementations of the OS layer (and their tests) only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace marrowick::windows {

// `utf8` as UTF-16; nothing when it isn't UTF-8 (an encoded surrogate
// included) or holds a NUL, either of which would name another file than the
// one asked for.
std::optional<std::wstring> Utf16(std::string_view utf8);

// `utf16` as UTF-8. A lone surrogate, which names may hold but UTF-8 can't,
// gets the three bytes UTF-8's scheme would give it: the name is still shown,
// and Utf16() refuses it rather than open another file.
std::string Utf8(std::wstring_view utf16);

// The name CreateFileW is to open for `utf8`. Past MAX_PATH only a "\\?\"
// name opens, and such a name is taken literally ('/', "." and ".." are not
// resolved), so a long name is made full first. Nothing when `utf8` isn't a
// name (Utf16() refuses it, or it is too long for any).
std::optional<std::wstring> SystemPath(std::string_view utf8);

}  // namespace marrowick::windows
