// A library planted beside marrowick.exe or roomnames.exe, or in the folder
// it is started in, under the name of one the program or a system library
// loads by name: the program must work with the system's own copy and never
// load the planted one.
#include <windows.h>
// After <windows.h>, which it needs.
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "tests/windows/e2e/outside.h"

namespace {

const std::wstring kFixtures = L"C:\\marrowick-planted";

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) {
    c = static_cast<wchar_t>(std::towlower(c));
  }
  return text;
}

// The full path each module of the process was loaded from, in lower case.
std::vector<std::wstring> ModulesOf(DWORD pid) {
  std::vector<std::wstring> modules;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE | TH32CS_SNAPMODULE32, pid);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return modules;
  }
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Module32FirstW(snapshot, &entry); more; more = Module32NextW(snapshot, &entry)) {
    modules.push_back(Lower(entry.szExePath));
  }
  CloseHandle(snapshot);
  return modules;
}

std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, length);
}

bool Exists(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

struct Plant {
  const char* row;
  const wchar_t* library;
  bool beside_program;
  bool in_current_folder;
};

class PlantedLibrary : public testing::TestWithParam<Plant> {
 protected:
  void TearDown() override {
    SetCurrentDirectoryW(kFixtures.c_str());
    e2e::options().marrowick = original_;
  }

  const std::wstring original_ = e2e::options().marrowick;
};

TEST_P(PlantedLibrary, IsNeverLoadedWhileTheWindowReadsAndAnnounces) {
  const Plant& plant = GetParam();
  const std::wstring row(plant.row, plant.row + std::strlen(plant.row));
  const std::wstring folder = kFixtures + L"\\" + row;
  const std::wstring program = folder + L"\\program";
  const std::wstring current = folder + L"\\current";
  CreateDirectoryW(folder.c_str(), nullptr);
  CreateDirectoryW(program.c_str(), nullptr);
  CreateDirectoryW(current.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(original_.c_str(), (program + L"\\marrowick.exe").c_str(), FALSE));
  std::vector<std::wstring> planted;
  if (plant.beside_program) {
    planted.push_back(program + L"\\" + plant.library);
  }
  if (plant.in_current_folder) {
    planted.push_back(current + L"\\" + plant.library);
  }
  for (const std::wstring& path : planted) {
    ASSERT_TRUE(CopyFileW(L"" MARROWICK_PLANTED_LIBRARY, path.c_str(), FALSE));
    DeleteFileW((path + L".loaded").c_str());
  }
  // The program starts in the folder its starter is in.
  ASSERT_TRUE(SetCurrentDirectoryW(current.c_str()));
  e2e::options().marrowick = program + L"\\marrowick.exe";

  e2e::Marrowick app;
  app.set_path(L"" MARROWICK_EXAMPLE);
  app.read();
  EXPECT_EQ(app.count(), 10);
  DWORD pid = 0;
  GetWindowThreadProcessId(app.form(), &pid);
  // The notice went to the system's library: it is loaded, from System32.
  const std::wstring system_copy = Lower(SystemFolder() + L"\\uiautomationcore.dll");
  std::vector<std::wstring> modules;
  EXPECT_TRUE(e2e::wait_until(
      [&] {
        modules = ModulesOf(pid);
        for (const std::wstring& module : modules) {
          if (module == system_copy) {
            return true;
          }
        }
        return false;
      },
      std::chrono::seconds(10)))
      << "no " << testing::PrintToString(system_copy) << " among the program's modules";
  for (const std::wstring& path : planted) {
    EXPECT_FALSE(Exists(path + L".loaded"))
        << "the planted " << testing::PrintToString(path) << " was loaded";
    for (const std::wstring& module : modules) {
      EXPECT_NE(module, Lower(path));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Window, PlantedLibrary,
    testing::Values(Plant{"UiAutomationBesideTheProgram", L"uiautomationcore.dll", true, false},
                    Plant{"UiAutomationInTheCurrentFolder", L"uiautomationcore.dll", false, true},
                    Plant{"UiAutomationInBoth", L"uiautomationcore.dll", true, true},
                    // Wine's shell32 and comctl32 load it through shlwapi.
                    Plant{"ShcoreBesideTheProgram", L"shcore.dll", true, false}),
    [](const testing::TestParamInfo<Plant>& info) { return std::string(info.param.row); });

// What a program printed on standard output, and its exit status; a program
// still running after the wait is ended and counts as failed.
struct Printed {
  std::string out;
  DWORD status = 1;
};

Printed RunProgram(std::wstring command) {
  Printed printed;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!CreatePipe(&read, &write, &inherit, 0)) {
    return printed;
  }
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = write;
  startup.hStdError = write;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION info{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW, nullptr, nullptr, &startup, &info);
  CloseHandle(write);
  if (started) {
    // Read as it comes, without blocking: a program that crashed may leave
    // the pipe open behind it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool exited = false;
    while (std::chrono::steady_clock::now() < end) {
      exited = WaitForSingleObject(info.hProcess, 20) == WAIT_OBJECT_0;
      DWORD waiting = 0;
      while (PeekNamedPipe(read, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
        char buffer[4096];
        DWORD got = 0;
        if (!ReadFile(read, buffer, sizeof buffer, &got, nullptr) || got == 0) {
          break;
        }
        printed.out.append(buffer, got);
      }
      if (exited) {
        break;
      }
    }
    if (exited) {
      GetExitCodeProcess(info.hProcess, &printed.status);
    } else {
      TerminateProcess(info.hProcess, 1);
      printed.out += "\n(still running after 30 s: ended)";
    }
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
  }
  CloseHandle(read);
  return printed;
}

TEST(PlantedLibraryBesideRoomnames, ShcoreIsNeverLoadedWhileTheLinesArePrinted) {
  const std::wstring folder = kFixtures + L"\\roomnames";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring program = folder + L"\\roomnames.exe";
  const std::wstring planted = folder + L"\\shcore.dll";
  ASSERT_TRUE(CopyFileW(L"" MARROWICK_ROOMNAMES, program.c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(L"" MARROWICK_PLANTED_LIBRARY, planted.c_str(), FALSE));
  DeleteFileW((planted + L".loaded").c_str());
  const Printed printed = RunProgram(L"\"" + program + L"\" \"" MARROWICK_EXAMPLE "\"");
  EXPECT_EQ(printed.status, 0u) << printed.out;
  // Code page 1252, as written.
  EXPECT_NE(printed.out.find("Room 07: K\xFC"
                             "che\n"),
            std::string::npos)
      << printed.out;
  EXPECT_FALSE(Exists(planted + L".loaded")) << "the planted shcore.dll was loaded";
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  auto& opts = e2e::options();
  for (int i = 1; i < argc; ++i) {
    if (!e2e::take_option(argv[i])) {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (opts.marrowick.empty()) {
    std::fprintf(stderr, "usage: planted_library_test --marrowick=PATH [--wine=LOADER]\n");
    return 2;
  }
  CreateDirectoryW(kFixtures.c_str(), nullptr);
  return RUN_ALL_TESTS();
}
