#include "win32/announce.h"

#include <oleauto.h>

#include <string>

#include "os/library_search.h"
#include "win32/text.h"

namespace marrowick::win32 {

namespace {

// From uiautomationcore.dll, looked up rather than linked: the notification
// is missing from older systems, which must still start the program.
using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND, IUnknown**);
using RaiseNotificationEvent = HRESULT(WINAPI*)(IUnknown*, int, int, BSTR, BSTR);
// NotificationKind_ActionCompleted, NotificationProcessing_MostRecent: a
// second read's notice replaces the first's if that is still unspoken.
constexpr int kActionCompleted = 2;
constexpr int kMostRecent = 3;

template <typename Function>
Function Find(HMODULE module, const char* name) {
  // Through the one function type a conversion may go by.
  return module == nullptr ? nullptr
                           : reinterpret_cast<Function>(
                                 reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

}  // namespace

bool Announce(HWND window, std::string_view text) {
  static const auto core =
      static_cast<HMODULE>(marrowick::LoadSystemLibrary(L"uiautomationcore.dll"));
  static const auto host = Find<HostProviderFromHwnd>(core, "UiaHostProviderFromHwnd");
  static const auto raise = Find<RaiseNotificationEvent>(core, "UiaRaiseNotificationEvent");
  IUnknown* provider = nullptr;
  if (host == nullptr || raise == nullptr || FAILED(host(window, &provider)) ||
      provider == nullptr) {
    return false;
  }
  const std::wstring wide = Wide(text);
  const BSTR shown = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  const BSTR activity = ::SysAllocString(L"Marrowick.Notice");
  const bool raised = shown != nullptr && activity != nullptr &&
                      SUCCEEDED(raise(provider, kActionCompleted, kMostRecent, shown, activity));
  ::SysFreeString(shown);
  ::SysFreeString(activity);
  provider->Release();
  return raised;
}

}  // namespace marrowick::win32
