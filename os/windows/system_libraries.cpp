// The functions of shell32 and comctl32 that the programs call, taken from
// System32 at their first call rather than imported: an import is resolved
// before main limits the search (os/library_search.h), when Wine's shell32
// and comctl32 load shlwapi's shcore.dll from beside the program first.
// Each slot below is the one the compiler calls an imported function
// through (its __imp_ name); it starts at a function that loads the library
// by its full path, finds the function, puts it in the slot and calls it.
#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>

#include "os/library_search.h"

// The slot's name: i686 decorates stdcall names with the argument bytes.
#ifdef _WIN64
#define MARROWICK_IMPORT_SLOT(name, bytes) "__imp_" #name
#else
#define MARROWICK_IMPORT_SLOT(name, bytes) "__imp__" #name "@" #bytes
#endif

namespace {

HMODULE SystemLibrary(const wchar_t* library) {
  return static_cast<HMODULE>(marrowick::LoadSystemLibrary(library));
}

// Through the one function type a conversion may go by.
template <typename Function>
Function Find(HMODULE module, const char* name) {
  FARPROC const found = module == nullptr ? nullptr : ::GetProcAddress(module, name);
  if (found == nullptr) {
    // A system without its own shell or controls: nothing to go on with.
    std::abort();
  }
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

extern "C" {

LPWSTR* WINAPI FirstCommandLineToArgvW(LPCWSTR line, int* count);
void WINAPI FirstDragAcceptFiles(HWND window, BOOL accept);
void WINAPI FirstDragFinish(HDROP drop);
UINT WINAPI FirstDragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size);
BOOL WINAPI FirstInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls);

decltype(&FirstCommandLineToArgvW) command_line_to_argv __asm__(
    MARROWICK_IMPORT_SLOT(CommandLineToArgvW, 8)) = FirstCommandLineToArgvW;
decltype(&FirstDragAcceptFiles) drag_accept_files __asm__(
    MARROWICK_IMPORT_SLOT(DragAcceptFiles, 8)) = FirstDragAcceptFiles;
decltype(&FirstDragFinish) drag_finish __asm__(MARROWICK_IMPORT_SLOT(DragFinish,
                                                                     4)) = FirstDragFinish;
decltype(&FirstDragQueryFileW) drag_query_file __asm__(MARROWICK_IMPORT_SLOT(DragQueryFileW, 16)) =
    FirstDragQueryFileW;
decltype(&FirstInitCommonControlsEx) init_common_controls __asm__(
    MARROWICK_IMPORT_SLOT(InitCommonControlsEx, 4)) = FirstInitCommonControlsEx;

LPWSTR* WINAPI FirstCommandLineToArgvW(LPCWSTR line, int* count) {
  command_line_to_argv =
      Find<decltype(command_line_to_argv)>(SystemLibrary(L"shell32.dll"), "CommandLineToArgvW");
  return command_line_to_argv(line, count);
}

void WINAPI FirstDragAcceptFiles(HWND window, BOOL accept) {
  drag_accept_files =
      Find<decltype(drag_accept_files)>(SystemLibrary(L"shell32.dll"), "DragAcceptFiles");
  drag_accept_files(window, accept);
}

void WINAPI FirstDragFinish(HDROP drop) {
  drag_finish = Find<decltype(drag_finish)>(SystemLibrary(L"shell32.dll"), "DragFinish");
  drag_finish(drop);
}

UINT WINAPI FirstDragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
  drag_query_file =
      Find<decltype(drag_query_file)>(SystemLibrary(L"shell32.dll"), "DragQueryFileW");
  return drag_query_file(drop, index, file, size);
}

BOOL WINAPI FirstInitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  // By name: the version 6 the manifest asks for lies outside System32, and
  // only a load by name is sent there; with the search limited, nothing
  // beside the program is taken.
  init_common_controls =
      Find<decltype(init_common_controls)>(::LoadLibraryW(L"comctl32.dll"), "InitCommonControlsEx");
  return init_common_controls(controls);
}

}  // extern "C"
