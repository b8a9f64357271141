#include "window_rules/arguments.h"

#include <string>
#include <string_view>

#include "os/file.h"
#include "text/messages.h"

namespace marrowick {

namespace {

// Help, not a failure: the window's own text, not the messages table's.
constexpr std::string_view kHelp =
    "Usage: marrowick [FILE]\n"
    "List the rooms of a room-name block file in a window.\n"
    "\n"
    "With FILE, the window opens with FILE as its path and reads it at once.\n"
    "\n"
    "      --help     show this help and exit\n"
    "      --version  show the version and exit\n";

int Print(std::string_view text) {
  const int reason = WriteAll(Stream::kOutput, text);
  if (reason == 0) {
    return 0;
  }
  WriteAll(Stream::kError, FormatMessage(Message::kWindowWriteError, ErrorText(reason)) + "\n");
  return 1;
}

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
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
      only_files = true;
    } else if (!only_files && word.size() > 1 && word.front() == '-') {
      return {CommandLine::Kind::kUsageError, {}, FormatMessage(Message::kUnknownOption, word)};
    } else if (request.file) {
      return {CommandLine::Kind::kUsageError, {}, FormatMessage(Message::kMoreThanOneFile)};
    } else {
      request.file = std::string(word);
    }
  }
  return request;
}

int AnswerCommandLine(const CommandLine& request, const Toolkit& toolkit) {
  switch (request.kind) {
    case CommandLine::Kind::kHelp:
      return Print(toolkit.help_note.empty()
                       ? std::string(kHelp)
                       : std::string(kHelp) + "\n" + std::string(toolkit.help_note) + "\n");
    case CommandLine::Kind::kVersion:
      return Print("marrowick " MARROWICK_VERSION "\n");
    case CommandLine::Kind::kUsageError:
      WriteAll(Stream::kError, FormatMessage(Message::kWindowUsageError, request.problem) + "\n");
      return 2;
    case CommandLine::Kind::kRun:
      break;
  }
  return -1;
}

std::optional<int> AnswerBeforeStart(int argc, const char* const* argv, const Toolkit& toolkit) {
  const CommandLine request = ParseCommandLine(argc, argv);
  if (request.kind == CommandLine::Kind::kRun) {
    return std::nullopt;
  }
  if (request.kind == CommandLine::Kind::kUsageError && toolkit.own_options) {
    for (int i = 1; i < argc; ++i) {
      const std::string_view word = argv[i];
      if (word == "--") {
        break;
      }
      if (word.size() > 1 && word[0] == '-' && word[1] != '-') {
        return std::nullopt;
      }
    }
  }
  return AnswerCommandLine(request, toolkit);
}

std::optional<int> TakeCommandLine(int argc, const char* const* argv, const Toolkit& toolkit,
                                   std::optional<std::string>& file) {
  const CommandLine request = ParseCommandLine(argc, argv);
  if (request.kind != CommandLine::Kind::kRun) {
    return AnswerCommandLine(request, toolkit);
  }
  file = request.file;
  return std::nullopt;
}

}  // namespace marrowick
