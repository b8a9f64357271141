/*
 * Turns the argument words into one request and answers those that need no window. Parsing has no
 * side effects; answering writes text and yields an exit status. The early path runs both steps,
 * but returns nothing when the program should start or when a word may be an option for Qt to take
 * out first.
 */
#include "ui/arguments.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

namespace marrowick {

namespace {

constexpr std::string_view kHelp =
    "Usage: marrowick [FILE]\n"
    "List the rooms of a room-name block file in a window.\n"
    "\n"
    "With FILE, the window opens with FILE as its path and reads it at once.\n"
    "\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME and the like) are accepted as well.\n";

// A write may take only part of the bytes, so the rest is offered again until none is left. On
// failure errno still holds the cause, which Print() reports.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

int Print(std::string_view text) {
  if (WriteAll(STDOUT_FILENO, text)) {
    return 0;
  }
  WriteAll(STDERR_FILENO, std::string("marrowick: write error: ") + std::strerror(errno) + "\n");
  return 1;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  // A pass of its own, because the loop below returns at the first bad word: "-x --help" must
  // still give the help.
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (word == "--") {
      break;
    }
    if (word == "--help") {
      return {CommandLine::Kind::kHelp, {}, {}};
    }
    if (word == "--version") {
      return {CommandLine::Kind::kVersion, {}, {}};
    }
  }
  CommandLine request;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (!only_files && word == "--") {
      // From here on a leading dash means nothing: "-- -x" names the file "-x", and a second "--"
      // is a file too.
      only_files = true;
    } else if (!only_files && word.size() > 1 && word.front() == '-') {
      return {CommandLine::Kind::kUsageError, {}, "unknown option '" + QByteArray(argv[i]) + "'"};
    } else if (request.file) {
      return {CommandLine::Kind::kUsageError, {}, "more than one FILE"};
    } else {
      request.file = QByteArray(argv[i]);
    }
  }
  return request;
}

int AnswerCommandLine(const CommandLine& request) {
  switch (request.kind) {
    case CommandLine::Kind::kHelp:
      return Print(kHelp);
    case CommandLine::Kind::kVersion:
      return Print("marrowick " MARROWICK_VERSION "\n");
    case CommandLine::Kind::kUsageError:
      WriteAll(STDERR_FILENO, "marrowick: " + request.problem.toStdString() +
                                  "\nUsage: marrowick [FILE]\n"
                                  "Try 'marrowick --help' for more information.\n");
      return 2;
    case CommandLine::Kind::kRun:
      break;
  }
  // Outside the exit statuses 0 to 2, so it can't be mistaken for one.
  return -1;
}

std::optional<int> AnswerBeforeStart(int argc, const char* const* argv) {
  const CommandLine request = ParseCommandLine(argc, argv);
  if (request.kind == CommandLine::Kind::kRun) {
    return std::nullopt;
  }
  if (request.kind == CommandLine::Kind::kUsageError) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view word = argv[i];
      if (word == "--") {
        break;
      }
      // "-platform" puts off the verdict, while "--bogus" alone is answered at once.
      if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
        return std::nullopt;
      }
    }
  }
  return AnswerCommandLine(request);
}

}  // namespace marrowick
