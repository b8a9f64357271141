/*
 * Converts names between UTF-8 and UTF-16 and readies long ones for opening. Utf16() leaves the
 * strict check to the system, while Utf8() encodes by hand so that a lone surrogate still gets
 * through. SystemPath() builds on Utf16(), returns short names unchanged and makes long ones full
 * and literal.
 */
#include "os/windows/unicode.h"

#include <windows.h>

#include <limits>

namespace marrowick::windows {

std::optional<std::wstring> Utf16(std::string_view utf8) {
  // MultiByteToWideChar fails on a length of 0, so an empty name is answered here.
  if (utf8.empty()) {
    return std::wstring();
  }
  if (utf8.find('\0') != std::string_view::npos ||
      utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return std::nullopt;
  }
  const int bytes = static_cast<int>(utf8.size());
  // Without a buffer the call only counts the units; with an explicit length it adds no
  // terminating NUL.
  const int units =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, nullptr, 0);
  if (units <= 0) {
    return std::nullopt;
  }
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), bytes, wide.data(),
                            units) != units) {
    return std::nullopt;
  }
  return wide;
}

std::string Utf8(std::wstring_view utf16) {
  std::string utf8;
  utf8.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    char32_t code = utf16[i];
    if (code >= 0xD800 && code < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] < 0xE000) {
      // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; ++i steps over the second half.
      code = 0x10000 + ((code - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    }
    if (code < 0x80) {
      utf8 += static_cast<char>(code);
    } else if (code < 0x800) {
      utf8 += static_cast<char>(0xC0 | (code >> 6));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // A lone surrogate lands here too: 0xD800 becomes ED A0 80.
      utf8 += static_cast<char>(0xE0 | (code >> 12));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (code >> 18));
      utf8 += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return utf8;
}

std::optional<std::wstring> SystemPath(std::string_view utf8) {
  std::optional<std::wstring> name = Utf16(utf8);
  // Up to here any name opens as it is; the 12 spare are what a folder keeps
  // for an 8.3 name, the limit some calls apply.
  if (!name || name->size() <= MAX_PATH - 12) {
    return name;
  }
  if (name->starts_with(L"\\\\?\\")) {
    return name;  // literal already
  }
  // GetFullPathNameW resolves a relative name against the current folder, as
  // CreateFileW would, and turns '/' into '\'.
  const DWORD needed = ::GetFullPathNameW(name->c_str(), 0, nullptr, nullptr);
  if (needed == 0) {
    return std::nullopt;
  }
  std::wstring full(needed, L'\0');
  const DWORD length = ::GetFullPathNameW(name->c_str(), needed, full.data(), nullptr);
  // `needed` counts the terminating NUL, `length` doesn't. A length that reaches `needed` means
  // the full name has outgrown the buffer, as when the current folder changed between the calls.
  if (length == 0 || length >= needed) {
    return std::nullopt;
  }
  full.resize(length);
  if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
    return full;  // a device's name
  }
  // Tested after the device names, which begin with two backslashes as well.
  if (full.starts_with(L"\\\\")) {
    return L"\\\\?\\UNC\\" + full.substr(2);  // \\server\share\...
  }
  return L"\\\\?\\" + full;
}

}  // namespace marrowick::windows
