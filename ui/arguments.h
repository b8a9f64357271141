// The program's command line: marrowick [FILE], plus Qt's own options
// (-platform and the like), which the application object takes out.
#pragma once

#include <QByteArray>
#include <optional>

namespace arguments {

struct Request {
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
Request Parse(int argc, const char* const* argv);

// Answers --help and --version on standard output, or a usage error on
// standard error, and returns the exit status: 0, or 2 for a usage error (1
// when the answer could not be written). Nothing to answer for kRun: -1.
int Answer(const Request& request);

// The answer to --help or --version, if the command line asks for one; run
// before the application object exists, so that no display is needed.
std::optional<int> AnswerInformation(int argc, const char* const* argv);

}  // namespace arguments
