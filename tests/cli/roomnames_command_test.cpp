// The roomnames command, run as a separate process.
#include <fcntl.h>
#if defined(_WIN32)
#include "support/windows_api.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "os/file.h"
#include "roomnames/decode.h"
#include "roomnames/room_file.h"
#include "support/hostile_paths.h"
#include "support/room_lines.h"
#include "support/test_files.h"
#include "text/codepage.h"
#include "text/messages.h"

namespace {

using testing_support::Block;
using testing_support::Bytes;
using testing_support::TempDir;
using namespace std::string_literals;

#if defined(_WIN32)
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Where writes fail: a full device on Linux; on Windows, which has none, a
// pipe whose reading end is closed.
// Standard output closed, as `>&-` leaves it.
const std::string kClosedOutput = "<closed>";
#if defined(_WIN32)
const std::string kFailingOutput = "<a pipe no one reads>";
const std::string kFull = "roomnames: write error: "s + marrowick::ErrorText(ERROR_NO_DATA) + "\n";
const int kClosedReason = ERROR_INVALID_HANDLE;
#else
const int kClosedReason = EBADF;
const std::string kFailingOutput = "/dev/full";
const std::string kFull = "roomnames: write error: "s + std::strerror(ENOSPC) + "\n";
#endif

#if defined(_WIN32)
// The program under test: ROOMNAMES_BIN is relative to this program's folder.
std::string RoomnamesBinary() {
  wchar_t self[MAX_PATH * 4];
  const DWORD length = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
  const auto folder = std::filesystem::path(std::wstring(self, length)).parent_path();
  return testing_support::NameOf((folder / ROOMNAMES_BIN).lexically_normal());
}

// One command line of `args`, quoted so that CommandLineToArgvW gives them
// back as they are.
std::wstring CommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (const std::wstring& arg : args) {
    if (!line.empty()) {
      line += L' ';
    }
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
      line += arg;
      continue;
    }
    // Backslashes are doubled only before a quote, where they'd escape it.
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
      if (c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      line += c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

// Runs `command` (the program's full name, then its arguments) in `dir`, with
// standard output opened on `out` as `out_flags` say (a pipe no one reads for
// kFailingOutput) and standard error captured. Result::out is left empty.
Result RunCommand(const TempDir& dir, const std::vector<std::wstring>& command,
                  const std::filesystem::path& out, int out_flags) {
  using testing_support::Descriptor;
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  Descriptor out_handle(INVALID_HANDLE_VALUE);
  if (out.filename() == kClosedOutput) {
    out_handle.handle = nullptr;
  } else if (out.filename() == kFailingOutput) {
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!::CreatePipe(&read_end, &write_end, &inherited, 0)) {
      ADD_FAILURE() << "no pipe: error " << ::GetLastError();
      return {};
    }
    ::CloseHandle(read_end);
    out_handle.handle = write_end;
  } else {
    // As a shell opens it for > or >>.
    out_handle.handle =
        ::CreateFileW(out.c_str(), (out_flags & O_APPEND) != 0 ? FILE_APPEND_DATA : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                      (out_flags & O_CREAT) != 0 ? CREATE_ALWAYS : OPEN_EXISTING, 0, nullptr);
  }
  const auto err = dir.path() / "stderr";
  const Descriptor err_handle(::CreateFileW(err.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                            CREATE_ALWAYS, 0, nullptr));
  if ((out_handle.handle == INVALID_HANDLE_VALUE && out.filename() != kClosedOutput) ||
      err_handle.handle == INVALID_HANDLE_VALUE) {
    ADD_FAILURE() << "can't open the output: error " << ::GetLastError();
    return {};
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out_handle.handle;
  startup.hStdError = err_handle.handle;
  PROCESS_INFORMATION child{};
  std::wstring line = CommandLine(command);
  // The child runs in `dir`, so relative names are the test's own files.
  if (!::CreateProcessW(command[0].c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        dir.path().c_str(), &startup, &child)) {
    ADD_FAILURE() << "can't start the command: error " << ::GetLastError();
    return {};
  }
  const Descriptor process(child.hProcess);
  const Descriptor thread(child.hThread);
  // A command that never ends (one that reads its own output, say) would fill
  // the disk: it is killed after a minute and fails the test.
  if (::WaitForSingleObject(child.hProcess, 60'000) != WAIT_OBJECT_0) {
    ::TerminateProcess(child.hProcess, 1);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ADD_FAILURE() << "command still running after a minute; killed";
  }
  DWORD status = 0;
  ::GetExitCodeProcess(child.hProcess, &status);
  return {static_cast<int>(status), "", Slurp(err)};
}

Result RunCommand(const TempDir& dir, const std::vector<std::string>& command,
                  const std::filesystem::path& out, int out_flags) {
  std::vector<std::wstring> wide;
  for (const std::string& arg : command) {
    wide.push_back(testing_support::PathOf(arg).wstring());
  }
  return RunCommand(dir, wide, out, out_flags);
}
#else
std::string RoomnamesBinary() {
  return ROOMNAMES_BIN;
}

// Runs `command` (a program, looked up in PATH, and its arguments) in `dir`,
// with standard output opened on `out` with `out_flags` and standard error
// captured. Result::out is left empty.
Result RunCommand(const TempDir& dir, const std::vector<std::string>& command,
                  const std::filesystem::path& out, int out_flags) {
  const auto err = dir.path() / "stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    const bool closed = out.filename() == kClosedOutput;
    const int out_fd = closed ? STDOUT_FILENO : ::open(out.c_str(), out_flags, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out_fd < 0 || err_fd < 0) {
      ::_exit(126);
    }
    if (closed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(out_fd, STDOUT_FILENO);
    }
    ::dup2(err_fd, STDERR_FILENO);
    // The child runs in `dir`, so relative names are the test's own files.
    if (::chdir(dir.path().c_str()) != 0) {
      ::_exit(126);
    }
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const auto& arg : command) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  // A command that never ends (one that reads its own output, say) would fill
  // the disk: it is killed after a minute and fails the test.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << command[0] << " still running after a minute; killed";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, "", Slurp(err)};
}
#endif

// Runs roomnames with `args`, output captured in files so neither pipe can fill.
Result RunRoomnames(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command{RoomnamesBinary()};
  command.insert(command.end(), args.begin(), args.end());
  const auto out = dir.path() / "stdout";
  Result result = RunCommand(dir, command, out, O_WRONLY | O_CREAT | O_TRUNC);
  result.out = Slurp(out);
  return result;
}

class RoomnamesCommandTest : public testing::Test {
 protected:
  TempDir dir_;
  // A name may hold a newline: -0 keeps such lines apart.
  const std::string good_ = dir_.Write("good.srb", Block({{12, "a\nb"}, {3, "\x80uro"}}));
  const std::string other_ = dir_.Write("other.srb", Block({{1, "x"}}));
  const std::string missing_ = (dir_.path() / "missing.srb").string();
};

TEST_F(RoomnamesCommandTest, PrintsEachFilesLinesInOrder) {
  const Result result = RunRoomnames(dir_, {good_, other_});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Room 12: a\nb\nRoom 03: \x80uro\nRoom 01: x\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(RoomnamesCommandTest, NullEndsEachLineWithANulByte) {
  for (const std::string flag : {"-0", "--null"}) {
    const Result result = RunRoomnames(dir_, {flag, good_});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Room 12: a\nb\0Room 03: \x80uro\0"s) << flag;
  }
}

TEST_F(RoomnamesCommandTest, Utf8ConvertsFromCodePage1252) {
  const Result result = RunRoomnames(dir_, {"--utf8", "-0", good_});
  EXPECT_EQ(result.out, "Room 12: a\nb\0Room 03: \xE2\x82\xACuro\0"s);
}

TEST_F(RoomnamesCommandTest, FileThatCannotBeOpenedIsReportedAndSkipped) {
  const Result result = RunRoomnames(dir_, {other_, missing_, "", other_});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Room 01: x\nRoom 01: x\n");
  // The full stop only after a byte above '.': none after an empty path.
  EXPECT_EQ(result.err, "Cannot open file " + missing_ + ".\nCannot open file \n");
}

// Scripts read standard error line by line: a name with a line end is quoted
// in its message, as the shell utilities do, and forges no line.
TEST_F(RoomnamesCommandTest, NameWithALineEndIsQuotedInItsMessage) {
  const Result result = RunRoomnames(dir_, {"missing\nRoom 99: Forged"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "Cannot open file 'missing'$'\\n''Room 99: Forged'\n");
}

TEST_F(RoomnamesCommandTest, DoubleDashEndsTheOptions) {
  dir_.Write("-0", Block({{5, "d"}}));
  const Result result = RunRoomnames(dir_, {"--", "-0"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Room 05: d\n");
}

// Each path that can't be opened is reported on its own, at once, and the
// files around it are still read.
class RoomnamesHostilePathTest : public testing::TestWithParam<testing_support::OpenErrorCase> {};

TEST_P(RoomnamesHostilePathTest, ReportsTheOpenErrorAndGoesOn) {
  TempDir dir;
  const std::string good = dir.Write("good.srb", Block({{1, "x"}}));
  std::vector<std::unique_ptr<testing_support::Descriptor>> hold;
  const std::string path = GetParam().make(dir, hold);
  const Result result = RunRoomnames(dir, {good, path, good});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Room 01: x\nRoom 01: x\n");
  EXPECT_EQ(result.err,
            marrowick::WithFullStop("Cannot open file " + marrowick::ShellQuoted(path)) + "\n");
}

std::vector<testing_support::OpenErrorCase> CommandLinePaths() {
  auto cases = testing_support::OpenErrorCases();
  // A command line can't hold a NUL byte; on Windows it is UTF-16, which
  // can't hold bytes that aren't UTF-8 either.
  std::erase_if(cases, [](const auto& c) {
    return c.name == "EmbeddedNul" || (kWindows && c.name == "NotUtf8");
  });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, RoomnamesHostilePathTest, testing::ValuesIn(CommandLinePaths()),
                         [](const auto& info) { return info.param.name; });

#if defined(_WIN32)
// The name reaches the reader whole, whatever the ANSI code page can spell.
TEST_F(RoomnamesCommandTest, PathIsTakenAsUtf8) {
  const std::string name = "\xD0\x9A\xD0\xBE\xD0\xBC \xCE\xB1 \xE9\xA4\xA8.srb";
  dir_.Write(name, Block({{2, "ok"}}));
  const Result result = RunRoomnames(dir_, {name});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Room 02: ok\n");
  EXPECT_EQ(result.err, "");
}

// A name UTF-8 can't spell (a lone surrogate) is shown, and opens nothing:
// not the file whose name has U+FFFD in its place.
TEST_F(RoomnamesCommandTest, PathWithALoneSurrogateCannotBeOpened) {
  dir_.Write("\xEF\xBF\xBD.srb", Block({{2, "no"}}));
  const std::wstring binary = testing_support::PathOf(RoomnamesBinary()).wstring();
  const Result result = RunCommand(dir_, {binary, L"\xD800.srb"}, dir_.path() / "stdout",
                                   O_WRONLY | O_CREAT | O_TRUNC);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(Slurp(dir_.path() / "stdout"), "");
  EXPECT_EQ(result.err, "Cannot open file \xED\xA0\x80.srb.\n");
}
#else
TEST_F(RoomnamesCommandTest, PathIsTakenAsBytes) {
  const std::string name = "caf\xE9\xFF.srb";  // not UTF-8
  dir_.Write(name, Block({{2, "ok"}}));
  const Result result = RunRoomnames(dir_, {name});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Room 02: ok\n");
}
#endif

struct UsageCase {
  std::string name;
  std::vector<std::string> args;
  int status;
  std::string out_starts;
  std::string err_starts;
  // Names the row in test listings instead of dumping its bytes.
  friend void PrintTo(const UsageCase& row, std::ostream* out) { *out << row.name; }
};

class RoomnamesUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(RoomnamesUsageTest, ExitStatusAndText) {
  TempDir dir;
  const Result result = RunRoomnames(dir, GetParam().args);
  EXPECT_EQ(result.status, GetParam().status);
  EXPECT_THAT(result.out, testing::StartsWith(GetParam().out_starts));
  EXPECT_THAT(result.err, testing::StartsWith(GetParam().err_starts));
}

INSTANTIATE_TEST_SUITE_P(
    Options, RoomnamesUsageTest,
    testing::Values(UsageCase{"NoFile", {}, 2, "", "roomnames: no FILE given"},
                    UsageCase{"OnlyOptions", {"-0", "--utf8"}, 2, "", "roomnames: no FILE given"},
                    UsageCase{
                        "UnknownOption", {"-x", "a"}, 2, "", "roomnames: unknown option '-x'"},
                    UsageCase{"Help", {"--help"}, 0, "Usage: roomnames", ""},
                    UsageCase{"Version", {"--version"}, 0, "roomnames ", ""}),
    [](const auto& info) { return info.param.name; });

// How a run must end when reading or writing fails.
struct Outcome {
  std::vector<std::string> command;  // "roomnames" stands for the binary under test
  std::string out_path;              // standard output, in the test's directory unless absolute
  int out_flags = O_WRONLY;
  int status = 0;
  std::string err;
  // What the standard output file holds afterwards; not read for a device.
  std::optional<std::string> out = std::nullopt;
  std::string skip = {};  // why the row can't run here, if it can't
};

struct FailureCase {
  std::string name;
  // Makes the files in `dir` and says how the run must end.
  std::function<Outcome(const TempDir& dir)> make;
  // Names the row in test listings.
  friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
};

// Equal bytes; otherwise where they first differ. A long output would make
// GoogleTest's own line diff take far too long.
testing::AssertionResult SameBytes(const std::string& actual, const std::string& expected) {
  const auto [at, unused] =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  const auto offset = static_cast<std::size_t>(at - actual.begin());
  const auto from = offset > 40 ? offset - 40 : 0;
  return testing::AssertionFailure()
         << actual.size() << " bytes, expected " << expected.size() << "; first difference at byte "
         << offset << ":\n  actual:   " << testing::PrintToString(actual.substr(from, 80))
         << "\n  expected: " << testing::PrintToString(expected.substr(from, 80));
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string all;
  for (const auto& line : lines) {
    all += line + "\n";
  }
  return all;
}

// A block far larger than the reader's buffer and the output's, with names of
// every shape (fillers anywhere, rooms of two and three digits), so that lines
// are made many at a time across reads and writes. The output is the decoder's
// lines, each ended as asked.
struct LargeBlockCase {
  std::string name;
  std::vector<std::string> options;
  char end;
  bool utf8;
  friend void PrintTo(const LargeBlockCase& row, std::ostream* out) { *out << row.name; }
};

class RoomnamesLargeBlockTest : public testing::TestWithParam<LargeBlockCase> {};

TEST_P(RoomnamesLargeBlockTest, PrintsTheDecodersLines) {
  TempDir dir;
  Bytes block(8 + 10 * 300'000 + 1, 0);
  std::mt19937 random(1215);
  for (std::size_t at = 8; at + 1 < block.size(); at += 10) {
    block[at] = static_cast<std::uint8_t>(random());
    // Most names trailed by fillers, as real files hold them; some not.
    const unsigned length = random() % 10;
    const bool anywhere = random() % 8 == 0;
    for (unsigned k = 0; k < 9; ++k) {
      const bool filler = anywhere ? random() % 3 == 0 : k >= length;
      block[at + 1 + k] = filler ? 0xFF : static_cast<std::uint8_t>(random());
    }
  }
  const std::string path = dir.Write("large.srb", block);
  std::string expected;
  for (const std::string& line : testing_support::DecodeAllRoomLines(block)) {
    expected += (GetParam().utf8 ? marrowick::RoomCodePage().ToUtf8(line) : line) + GetParam().end;
  }
  std::vector<std::string> args = GetParam().options;
  args.push_back(path);
  const Result result = RunRoomnames(dir, args);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(SameBytes(result.out, expected));
}

INSTANTIATE_TEST_SUITE_P(Ends, RoomnamesLargeBlockTest,
                         testing::Values(LargeBlockCase{"Newline", {}, '\n', false},
                                         LargeBlockCase{"Nul", {"-0"}, '\0', false},
                                         LargeBlockCase{"Utf8", {"--utf8"}, '\n', true}),
                         [](const auto& info) { return info.param.name; });

// Why strace can't inject a failure here, or "" when it can.
std::string WhyNoStrace() {
  if (kWindows) {
    return "strace injects the failed read, on Linux only";
  }
  if (std::system("strace -o /dev/null true > /dev/null 2>&1") != 0) {
    return "strace is missing or may not trace here (ptrace not permitted)";
  }
  return "";
}

// A sparse block of 5 GiB: reading it all takes many seconds.
std::string HugeBlock(const TempDir& dir) {
  std::string path = dir.Write("huge.srb", {});
  std::filesystem::resize_file(path, std::uintmax_t{5} << 30);
  return path;
}

// `roomnames F >> F`: on Linux F is found to be standard output once open; on
// Windows standard output's own handle keeps the share mode of none from
// opening it at all. Either way F is not read.
std::string InputIsOutputError(const std::string& path) {
  if (kWindows) {
    return marrowick::WithFullStop("Cannot open file " + path) + "\n";
  }
  return "roomnames: " + path + ": input file is output file\n";
}

// LeakSanitizer can't run under ptrace, so a sanitized build traced by
// strace checks everything else.
std::string NoLeakCheck() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options != nullptr ? options : "") + ":detect_leaks=0";
}

std::vector<FailureCase> FailureCases() {
  return {
      {"ReadFailsMidBlock",
       [](const TempDir& dir) {
         const Bytes block = testing_support::ManyRooms(100'000);
         const std::string path = dir.Write("rooms.srb", block);
         // The third read fails: the two before it filled the reader's buffer,
         // and the record they cut in two is not printed.
         const std::vector<std::string> all = testing_support::DecodeAllRoomLines(block);
         const std::size_t whole = 2 * marrowick::RoomFile::kReadSize / 10;
         return Outcome{
             .command = {"strace", "-f", "-o", "/dev/null", "-E", NoLeakCheck(), "-P", path, "-e",
                         "trace=read", "-e", "inject=read:error=EIO:when=3", "roomnames", path},
             .out_path = "stdout",
             .out_flags = O_WRONLY | O_CREAT | O_TRUNC,
             .status = 1,
             .err = "roomnames: " + path + ": " + std::strerror(EIO) + "\n",
             .out = Lines({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(whole)}),
             .skip = WhyNoStrace()};
       }},
      {"WriteFailureEndsTheReadingAtOnce",
       [](const TempDir& dir) {
         const std::string huge = HugeBlock(dir);
         return Outcome{.command = {"roomnames", huge, huge},
                        .out_path = kFailingOutput,
                        .status = 1,
                        .err = kFull};
       }},
      {"WriteFailureAtTheLastLine",
       [](const TempDir& dir) {
         const std::string small = dir.Write("small.srb", Block({{1, "x"}}));
         return Outcome{.command = {"roomnames", small},
                        .out_path = kFailingOutput,
                        .status = 1,
                        .err = kFull};
       }},
      {"InputIsOutput",
       [](const TempDir& dir) {
         const Bytes block = Block({{1, "x"}});
         const std::string path = dir.Write("rooms.srb", block);
         return Outcome{.command = {"roomnames", path},
                        .out_path = "rooms.srb",
                        .out_flags = O_WRONLY | O_APPEND,
                        .status = 1,
                        .err = InputIsOutputError(path),
                        .out = testing_support::AsString(block)};
       }},
      {"InputIsOutputThenAnotherFile",
       [](const TempDir& dir) {
         const Bytes block = Block({{1, "x"}});
         dir.Write("rooms.srb", block);
         const std::string other = dir.Write("other.srb", Block({{2, "y"}}));
         return Outcome{.command = {"roomnames", "rooms.srb", other},
                        .out_path = "rooms.srb",
                        .out_flags = O_WRONLY | O_APPEND,
                        .status = 1,
                        .err = InputIsOutputError("rooms.srb"),
                        .out = testing_support::AsString(block) + "Room 02: y\n"};
       }},
      // As with 1<>FILE: refused whether or not the output appends.
      {"InputIsOutputNotAppended",
       [](const TempDir& dir) {
         const Bytes block = Block({{1, "x"}});
         dir.Write("rooms.srb", block);
         return Outcome{.command = {"roomnames", "rooms.srb"},
                        .out_path = "rooms.srb",
                        .status = 1,
                        .err = InputIsOutputError("rooms.srb"),
                        .out = testing_support::AsString(block)};
       }},
      // Not "input file is output file": the file would be opened as the
      // missing standard output.
      {"StandardOutputClosed",
       [](const TempDir& dir) {
         dir.Write("rooms.srb", Block({{1, "x"}}));
         return Outcome{
             .command = {"roomnames", "rooms.srb"},
             .out_path = kClosedOutput,
             .status = 1,
             .err = "roomnames: write error: " + marrowick::ErrorText(kClosedReason) + "\n"};
       }},
      {"HelpToAFullDevice",
       [](const TempDir&) {
         return Outcome{.command = {"roomnames", "--help"},
                        .out_path = kFailingOutput,
                        .status = 1,
                        .err = kFull};
       }},
      {"VersionToAFullDevice",
       [](const TempDir&) {
         return Outcome{.command = {"roomnames", "--version"},
                        .out_path = kFailingOutput,
                        .status = 1,
                        .err = kFull};
       }},
  };
}

class RoomnamesFailureTest : public testing::TestWithParam<FailureCase> {};

TEST_P(RoomnamesFailureTest, ExitStatusMessageAndOutput) {
  TempDir dir;
  Outcome expected = GetParam().make(dir);
  if (!expected.skip.empty()) {
    GTEST_SKIP() << expected.skip;
  }
  std::replace(expected.command.begin(), expected.command.end(), "roomnames"s, RoomnamesBinary());
  const auto out = dir.path() / expected.out_path;
  const auto start = std::chrono::steady_clock::now();
  const Result result = RunCommand(dir, expected.command, out, expected.out_flags);
  // Generous: a failed write must end the reading at once, not after gigabytes.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(result.status, expected.status);
  EXPECT_EQ(result.err, expected.err);
  if (expected.out) {
    EXPECT_TRUE(SameBytes(Slurp(out), *expected.out));
  }
}

INSTANTIATE_TEST_SUITE_P(Failures, RoomnamesFailureTest, testing::ValuesIn(FailureCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
