#include "os/library_search.h"

#include <windows.h>

#include <string>

namespace marrowick {

void LimitLibrarySearch() {
  // Takes the current folder out of the search on every Windows.
  ::SetDllDirectoryW(L"");
  // System32 alone, the program's folder included in what is left out. From
  // Windows 8 on, and on Windows 7 with its loader update (KB2533623); on
  // one without it, every library the program loads itself still goes by
  // its full path.
  using SetDefault = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) {
    return;
  }
  // Through the one function type a conversion may go by.
  const auto set_default = reinterpret_cast<SetDefault>(
      reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "SetDefaultDllDirectories")));
  if (set_default != nullptr) {
    set_default(LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
}

void* LoadSystemLibrary(const wchar_t* name) {
  wchar_t folder[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    return nullptr;
  }
  const std::wstring path = std::wstring(folder, length) + L"\\" + name;
  return ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace marrowick
