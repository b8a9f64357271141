// The roomnames command, run as a separate process.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "roomnames/decode.h"
#include "roomnames/room_file.h"
#include "support/hostile_paths.h"
#include "support/room_lines.h"
#include "support/test_files.h"
#include "text/messages.h"

namespace {

using testing_support::Block;
using testing_support::Bytes;
using testing_support::TempDir;
using namespace std::string_literals;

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

// Runs `command` (a program, looked up in PATH, and its arguments) in `dir`,
// with standard output opened on `out` with `out_flags` and standard error
// captured. Result::out is left empty.
Result RunCommand(const TempDir& dir, const std::vector<std::string>& command,
                  const std::filesystem::path& out, int out_flags) {
  const auto err = dir.path() / "stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out_fd = ::open(out.c_str(), out_flags, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // The child runs in `dir`, so relative names are the test's own files.
    if (out_fd < 0 || ::chdir(dir.path().c_str()) != 0) {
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

// Runs roomnames with `args`, output captured in files so neither pipe can fill.
Result RunRoomnames(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> command{ROOMNAMES_BIN};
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

TEST_F(RoomnamesCommandTest, DoubleDashEndsTheOptions) {
  const std::string dashed = dir_.Write("-0", Block({{5, "d"}}));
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
  EXPECT_EQ(result.err, marrowick::WithFullStop("Cannot open file " + path) + "\n");
}

std::vector<testing_support::OpenErrorCase> CommandLinePaths() {
  auto cases = testing_support::OpenErrorCases();
  // A command line can't hold a NUL byte.
  std::erase_if(cases, [](const auto& c) { return c.name == "EmbeddedNul"; });
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Paths, RoomnamesHostilePathTest, testing::ValuesIn(CommandLinePaths()),
                         [](const auto& info) { return info.param.name; });

TEST_F(RoomnamesCommandTest, PathIsTakenAsBytes) {
  const std::string name = "caf\xE9\xFF.srb";  // not UTF-8
  dir_.Write(name, Block({{2, "ok"}}));
  const Result result = RunRoomnames(dir_, {name});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "Room 02: ok\n");
}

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

// Why strace can't inject a failure here, or "" when it can.
std::string WhyNoStrace() {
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

const std::string kFull = "roomnames: write error: "s + std::strerror(ENOSPC) + "\n";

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
                        .out_path = "/dev/full",
                        .status = 1,
                        .err = kFull};
       }},
      {"WriteFailureAtTheLastLine",
       [](const TempDir& dir) {
         const std::string small = dir.Write("small.srb", Block({{1, "x"}}));
         return Outcome{
             .command = {"roomnames", small}, .out_path = "/dev/full", .status = 1, .err = kFull};
       }},
      {"InputIsOutput",
       [](const TempDir& dir) {
         const Bytes block = Block({{1, "x"}});
         const std::string path = dir.Write("rooms.srb", block);
         return Outcome{.command = {"roomnames", path},
                        .out_path = "rooms.srb",
                        .out_flags = O_WRONLY | O_APPEND,
                        .status = 1,
                        .err = "roomnames: " + path + ": input file is output file\n",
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
                        .err = "roomnames: rooms.srb: input file is output file\n",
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
                        .err = "roomnames: rooms.srb: input file is output file\n",
                        .out = testing_support::AsString(block)};
       }},
      {"HelpToAFullDevice",
       [](const TempDir&) {
         return Outcome{.command = {"roomnames", "--help"},
                        .out_path = "/dev/full",
                        .status = 1,
                        .err = kFull};
       }},
      {"VersionToAFullDevice",
       [](const TempDir&) {
         return Outcome{.command = {"roomnames", "--version"},
                        .out_path = "/dev/full",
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
  std::replace(expected.command.begin(), expected.command.end(), "roomnames"s,
               std::string(ROOMNAMES_BIN));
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
