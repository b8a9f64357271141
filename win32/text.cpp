#include "win32/text.h"

#include "win32/windows_api.h"

#include "os/system_text.h"
#include "text/codepage.h"

namespace marrowick::win32 {

namespace {

std::wstring Convert(UINT code_page, std::string_view bytes) {
  if (bytes.empty()) {
    return {};
  }
  const int size = static_cast<int>(bytes.size());
  std::wstring text(
      static_cast<std::size_t>(::MultiByteToWideChar(code_page, 0, bytes.data(), size, nullptr, 0)),
      L'\0');
  ::MultiByteToWideChar(code_page, 0, bytes.data(), size, text.data(),
                        static_cast<int>(text.size()));
  return text;
}

// wchar_t is UTF-16 on Windows: the code page's own table writes straight
// into the string, so a byte shows as it does on Linux whatever the
// system's converter makes of it.
std::wstring Converted(void (CodePage::*write)(std::string_view, char16_t*) const,
                       std::string_view line) {
  std::wstring text(line.size(), L'\0');
  (RoomCodePage().*write)(line, reinterpret_cast<char16_t*>(text.data()));
  return text;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  return Convert(CP_UTF8, utf8);
}

std::string Utf8(std::wstring_view utf16) {
  return SystemTextUtf8(utf16);
}

std::wstring LineText(std::string_view line) {
  return Converted(&CodePage::WriteLineText, line);
}

std::wstring DrawnText(std::string_view line) {
  return Converted(&CodePage::WriteDrawnText, line);
}

}  // namespace marrowick::win32
