// The roomnames command, run as a separate process.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <ostream>
#include <sstream>

#include "roomnames/messages.h"
#include "support/hostile_paths.h"
#include "support/test_files.h"

namespace {

using testing_support::Block;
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

// Runs roomnames with `args`, output captured in files so neither pipe can fill.
Result RunRoomnames(const TempDir& dir, const std::vector<std::string>& args) {
  // The child runs in `dir`, so relative names are the test's own files.
  const auto out = dir.path() / "stdout";
  const auto err = dir.path() / "stderr";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    if (::chdir(dir.path().c_str()) != 0) {
      ::_exit(126);
    }
    std::vector<char*> argv{const_cast<char*>(ROOMNAMES_BIN)};
    for (const auto& arg : args) {
      argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execv(ROOMNAMES_BIN, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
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
  EXPECT_EQ(result.err, roomnames::WithFullStop("Cannot open file " + path) + "\n");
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

}  // namespace
