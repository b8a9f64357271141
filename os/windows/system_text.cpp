/*
 * Passes the text to windows::Utf8(), so lone surrogates become three bytes each.
 */
#include "os/system_text.h"

#include "os/windows/unicode.h"

namespace marrowick {

std::string SystemTextUtf8(std::wstring_view utf16) {
  return windows::Utf8(utf16);
}

}  // namespace marrowick
