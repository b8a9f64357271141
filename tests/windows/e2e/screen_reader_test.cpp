// What a Windows screen reader is given of the window, read from another
// program through MSAA, as readers and UI Automation's proxies read it: the
// controls' names, and the line the list starts on after a read.
#include <windows.h>
// After <windows.h>, which they need.
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <string>

#include "outside.h"

namespace e2e {
namespace {

// IID_IAccessible, spelled out: mingw's import libraries define it twice.
constexpr GUID kAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Named {
  std::wstring name;
  long role = 0;
};

// The name and role MSAA gives a control's client object.
Named msaa_of(HWND control) {
  Named named;
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), kAccessible,
                                        reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    return named;
  }
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  if (object->get_accName(self, &name) == S_OK && name != nullptr) {
    named.name = name;
    SysFreeString(name);
  }
  VARIANT role{};
  if (object->get_accRole(self, &role) == S_OK && role.vt == VT_I4) {
    named.role = role.lVal;
  }
  object->Release();
  return named;
}

class ScreenReader : public testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitialize(nullptr); }
  static void TearDownTestSuite() { CoUninitialize(); }
};

// The edit box's text is the path, so its name comes from elsewhere: the
// stored layout's "Path", as the Linux window names it. (Wine gives the
// button and the list the client role, where Windows gives their own.)
TEST_F(ScreenReader, EveryControlIsNamedAsTheLayoutNamesIt) {
  Marrowick app;
  const Named path = msaa_of(app.edit());
  EXPECT_EQ(path.name, L"Path");
  EXPECT_EQ(path.role, ROLE_SYSTEM_TEXT);
  EXPECT_EQ(msaa_of(app.button()).name, L"Read room names");
  EXPECT_EQ(msaa_of(app.list()).name, L"Rooms");
}

// Entering the list after a read, a reader names the line it is on: the
// first, focused but not selected.
TEST_F(ScreenReader, AfterAReadTheFirstLineHasTheFocusAndNothingIsSelected) {
  Marrowick app;
  app.set_path(L"" MARROWICK_EXAMPLE);
  app.read();
  ASSERT_EQ(app.count(), 10);
  EXPECT_EQ(SendMessageW(app.list(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED), 0);
  EXPECT_EQ(app.selected(), -1);
}

}  // namespace
}  // namespace e2e
