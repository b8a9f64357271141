// roomnames.exe writing to a real console, read back from the console's own
// characters: the names must show as the characters a UTF-8 terminal shows
// for `roomnames --utf8`, whatever the console's code page.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The sample block the README offers, on Wine's drive Z:.
const std::wstring kExample = L"" MARROWICK_EXAMPLE;
const std::wstring kRoomnames = L"" MARROWICK_ROOMNAMES;

// Runs `command` with its standard output and error on `output`; its exit
// status, or -1 when it could not be started or did not end in time.
long RunOn(std::wstring command, HANDLE output) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = output;
  startup.hStdError = output;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &info)) {
    return -1;
  }
  long status = -1;
  if (WaitForSingleObject(info.hProcess, 30000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    status = static_cast<long>(code);
  } else {
    TerminateProcess(info.hProcess, 1);
  }
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
  return status;
}

std::wstring Quoted(const std::wstring& text) {
  return L"\"" + text + L"\"";
}

class Console : public testing::Test {
 protected:
  void SetUp() override {
    // A console of the test's own, in the OEM code page a Western Windows
    // gives it (850), where the names' code page 1252 bytes show wrong.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    SetConsoleOutputCP(850);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    console_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(console_, INVALID_HANDLE_VALUE);
  }
  void TearDown() override {
    if (console_ != INVALID_HANDLE_VALUE) {
      CloseHandle(console_);
    }
    FreeConsole();
  }

  // The console's rows that hold anything, their trailing blanks cut.
  std::vector<std::wstring> Rows() const {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    GetConsoleScreenBufferInfo(console_, &screen);
    const int width = screen.dwSize.X;
    std::vector<std::wstring> rows;
    for (SHORT y = 0; y <= screen.dwCursorPosition.Y; ++y) {
      std::wstring row(static_cast<std::size_t>(width), L' ');
      DWORD read = 0;
      ReadConsoleOutputCharacterW(console_, row.data(), static_cast<DWORD>(width), {0, y}, &read);
      row.resize(read);
      row.erase(row.find_last_not_of(L' ') + 1);
      if (!row.empty()) {
        rows.push_back(row);
      }
    }
    return rows;
  }

  HANDLE console_ = INVALID_HANDLE_VALUE;
};

// What `roomnames --utf8` writes to a pipe, as UTF-16 lines.
std::vector<std::wstring> Utf8Lines(const std::wstring& file) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  CreatePipe(&read, &write, &inherit, 0);
  SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  RunOn(Quoted(kRoomnames) + L" --utf8 " + Quoted(file), write);
  CloseHandle(write);
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(read);
  std::wstring text(bytes.size(), L'\0');
  text.resize(static_cast<std::size_t>(
      MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(),
                          static_cast<int>(text.size()))));
  std::vector<std::wstring> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(L'\n', start)) != std::wstring::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST_F(Console, ShowsTheNamesAsAUtf8TerminalShowsThem) {
  ASSERT_EQ(RunOn(Quoted(kRoomnames) + L" " + Quoted(kExample), console_), 0);
  const std::vector<std::wstring> rows = Rows();
  const std::vector<std::wstring> expected = Utf8Lines(kExample);
  ASSERT_EQ(expected.size(), 10u);
  EXPECT_EQ(rows, expected);
  EXPECT_NE(std::find(rows.begin(), rows.end(), L"Room 07: K\u00FCche"), rows.end());
}

TEST_F(Console, ShowsAMessageAboutANameOutsideTheCodePages) {
  // Greek: in neither code page 1252 nor the console's 850.
  const std::wstring missing = L"C:\\\u039A\u03BF\u03C5\u03B6\u03AF\u03BD\u03B1.srb";
  EXPECT_EQ(RunOn(Quoted(kRoomnames) + L" " + Quoted(missing), console_), 1);
  EXPECT_EQ(Rows(), std::vector<std::wstring>{L"Cannot open file " + missing + L"."});
}

}  // namespace
