// The window program's command line: marrowick [FILE], --help, --version, and
// usage errors. The programs themselves are run by the windows' own tests.
#include "window_rules/arguments.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

namespace {

using Kind = marrowick::CommandLine::Kind;

struct ParseRow {
  const char* name;
  std::vector<const char*> words;
  Kind kind;
  std::string file;
  friend void PrintTo(const ParseRow& row, std::ostream* out) { *out << row.name; }
};

class ParseTest : public testing::TestWithParam<ParseRow> {};

TEST_P(ParseTest, Reads) {
  const ParseRow& row = GetParam();
  std::vector<const char*> argv{"marrowick"};
  argv.insert(argv.end(), row.words.begin(), row.words.end());
  const marrowick::CommandLine request =
      marrowick::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  EXPECT_EQ(request.kind, row.kind);
  EXPECT_EQ(request.file.value_or(""), row.file);
  EXPECT_EQ(request.problem.empty(), row.kind != Kind::kUsageError);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ParseTest,
    testing::Values(
        ParseRow{"nothing", {}, Kind::kRun, ""}, ParseRow{"a_file", {"a.srb"}, Kind::kRun, "a.srb"},
        ParseRow{"dash_alone_is_a_file", {"-"}, Kind::kRun, "-"},
        ParseRow{"after_double_dash_a_dash_starts_a_file", {"--", "-x.srb"}, Kind::kRun, "-x.srb"},
        ParseRow{"after_double_dash_help_is_a_file", {"--", "--help"}, Kind::kRun, "--help"},
        ParseRow{"help", {"--help"}, Kind::kHelp, ""},
        ParseRow{"help_wins_over_an_error", {"a", "b", "--bogus", "--help"}, Kind::kHelp, ""},
        ParseRow{"version", {"--version"}, Kind::kVersion, ""},
        ParseRow{"unknown_option", {"--bogus"}, Kind::kUsageError, ""},
        ParseRow{"two_files", {"a.srb", "b.srb"}, Kind::kUsageError, ""}),
    [](const testing::TestParamInfo<ParseRow>& info) { return info.param.name; });

// A toolkit with options of its own reads the rest once it has taken them; one
// without answers a single-dash word at once.
TEST(AnswerBeforeStart, WaitsForTheToolkitsOwnOptionsOnly) {
  const char* argv[] = {"marrowick", "-platform", "offscreen"};
  EXPECT_EQ(marrowick::AnswerBeforeStart(3, argv, {true, "note"}), std::nullopt);
  testing::internal::CaptureStderr();
  EXPECT_EQ(marrowick::AnswerBeforeStart(3, argv, {}), 2);
  EXPECT_EQ(
      testing::internal::GetCapturedStderr().rfind("marrowick: unknown option '-platform'\n", 0),
      0u);
}

}  // namespace
