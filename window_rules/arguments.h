// The window program's command line: marrowick [FILE], --help, --version;
// plus the toolkit's own options where it has any (Qt's -platform NAME and the
// like), which its application object takes out first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace marrowick {

struct CommandLine {
  enum class Kind : std::uint8_t { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kRun;
  // kRun: the block file to read at start, as the file system's bytes.
  std::optional<std::string> file;
  // kUsageError: what is wrong, for the usage message.
  std::string problem;
};

// What the toolkit under the window adds to the command line.
struct Toolkit {
  // Whether it has options with a single leading dash of its own, which it
  // takes out only once its application object exists.
  bool own_options = false;
  // A line for --help about them; empty when there are none.
  std::string_view help_note;
};

// Reads argv[1..argc). "--help" or "--version" anywhere before "--" wins over
// everything else; then any other word starting with '-' (but "-" alone) is
// an unknown option, and more than one FILE is an error.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Answers --help and --version on standard output, or a usage error on
// standard error, and returns the exit status: 0, or 2 for a usage error (1
// when the answer could not be written). Nothing to answer for kRun: -1.
int AnswerCommandLine(const CommandLine& request, const Toolkit& toolkit);

// The command line as the window takes it once the toolkit has taken its own
// options: the exit status of --help, --version or a usage error (answered
// as AnswerCommandLine does), or nothing with `file` set to the FILE to read
// at start, if one was named.
std::optional<int> TakeCommandLine(int argc, const char* const* argv, const Toolkit& toolkit,
                                   std::optional<std::string>& file);

// What can be answered before the application object exists, so with no
// display at all: --help, --version, and a usage error when no toolkit option
// (a word with a single leading dash) is given. A toolkit must take its own
// options first; with one, a usage error waits for the application object.
std::optional<int> AnswerBeforeStart(int argc, const char* const* argv, const Toolkit& toolkit);

}  // namespace marrowick
