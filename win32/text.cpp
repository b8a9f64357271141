#include "win32/text.h"

#include "win32/windows_api.h"

#include "os/windows/unicode.h"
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

template <char16_t (*Rule)(char16_t)>
std::wstring Converted(std::string_view line) {
  constexpr UINT kWestern = 1252;
  std::wstring text = Convert(kWestern, line);
  for (wchar_t& c : text) {
    c = static_cast<wchar_t>(Rule(static_cast<char16_t>(c)));
  }
  return text;
}

}  // namespace

std::wstring Wide(std::string_view utf8) {
  return Convert(CP_UTF8, utf8);
}

std::string Utf8(std::wstring_view utf16) {
  return windows::Utf8(utf16);
}

std::wstring LineText(std::string_view line) {
  return Converted<TextChar>(line);
}

std::wstring DrawnText(std::string_view line) {
  return Converted<DrawnChar>(line);
}

}  // namespace marrowick::win32
