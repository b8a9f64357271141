// The program's command line: marrowick [FILE], plus Qt's own options
// (-platform and the like), which the application object takes out.
#pragma once

#include <QByteArray>
#include <optional>

namespace marrowick {

struct CommandLine {
  enum class Kind { kRun, kHelp, kVersion, kUsageError };
  Kind kind = Kind::kRun;
  // kRun: the block file to read at start, as the file system's bytes.
  std::optional<QByteArray> file;
  // kUsageError: what is wrong, for the usage message.
  QByteArray problem;
};

// Reads argv[1..argc). "--help" or "--version" anywhere before "--" wins over
// everything else; then any other word starting with '-' (but "-" alone) is
// an unknown option, and more than one FILE is an error.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// Answers --help and --version on standard output, or a usage error on
// standard error, and returns the exit status: 0, or 2 for a usage error (1
// when the answer could not be written). Nothing to answer for kRun: -1.
int AnswerCommandLine(const CommandLine& request);

// What can be answered before the application object exists, so with no
// display at all: --help, --version, and a usage error when no Qt option
// (a word with a single leading dash) is given. Qt must take its own options
// first; with one, a usage error waits for the application object.
std::optional<int> AnswerBeforeStart(int argc, const char* const* argv);

}  // namespace marrowick
