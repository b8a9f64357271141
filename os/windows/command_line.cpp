#include "os/command_line.h"

#include <windows.h>
// After <windows.h>, which it needs.
#include <shellapi.h>

#include "os/windows/unicode.h"

namespace marrowick {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  wchar_t** const wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    return {argv, argv + argc};  // out of memory, most likely: the ANSI ones will do
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    arguments.push_back(windows::Utf8(wide[i]));
  }
  ::LocalFree(wide);
  return arguments;
}

}  // namespace marrowick
