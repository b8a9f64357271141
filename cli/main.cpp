// roomnames: prints the room lines of room-name block files, for scripts.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "os/command_line.h"
#include "os/file.h"
#include "os/library_search.h"
#include "roomnames/read_room_lines.h"
#include "text/codepage.h"
#include "text/messages.h"

namespace {

// Help, not a failure: the command's own text, not the messages table's.
constexpr std::string_view kUsage =
    "Usage: roomnames [-0|--null] [--utf8] FILE...\n"
    "Print the room lines of each room-name block FILE, one per line, in file order.\n"
    "\n"
    "  -0, --null   end each line with a NUL byte instead of a newline\n"
    "      --utf8   convert names from code page 1252 to UTF-8\n"
    "      --help   show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every FILE was read and its lines written; 1 when a FILE\n"
    "could not be opened or read, or is the output itself, or the output could not\n"
    "be written; 2 on a usage error.\n";

void Report(std::string_view text) {
  // Nowhere left to say it when standard error fails too.
  marrowick::WriteAll(marrowick::Stream::kError, std::string(text) + "\n");
}

// Thrown when standard output can't be written. It ends the command at once:
// reading on would only produce lines that can't go anywhere.
struct WriteFailed {
  int reason;
};

void WriteOrThrow(std::string_view bytes) {
  if (const int reason = marrowick::WriteAll(marrowick::Stream::kOutput, bytes); reason != 0) {
    throw WriteFailed{reason};
  }
}

// Standard output in large writes.
class Output {
 public:
  // Large enough that a write costs little per line, small enough to stay in
  // the processor's cache together with the file's read buffer.
  static constexpr std::size_t kFlushAt = std::size_t{64} * 1024;

  void Append(std::string_view line, char end) {
    if (line.size() >= kSlack) {  // only converted lines can be this long
      Flush();
      WriteOrThrow(line);
      WriteOrThrow({&end, 1});
      return;
    }
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    buffer_[used_++] = end;
    if (used_ >= kFlushAt) {
      Flush();
    }
  }

  // The lines of whole records, each followed by `end`, formatted straight
  // into the buffer as many at a time as surely fit.
  void AppendRecords(std::span<const std::uint8_t> records, char end) {
    while (!records.empty()) {
      const std::size_t fit = (kCapacity - used_) / marrowick::RoomLinesSpace(1);
      if (fit == 0) {
        Flush();
        continue;
      }
      const std::size_t bytes = std::min(fit * marrowick::kRecordSize, records.size());
      used_ += marrowick::FormatRoomLines(records.first(bytes), end, buffer_.get() + used_);
      records = records.subspan(bytes);
    }
  }

  void Flush() {
    // Emptied first: whatever happens to the write, these bytes are done with.
    const std::size_t used = std::exchange(used_, 0);
    WriteOrThrow({buffer_.get(), used});
  }

 private:
  // Room past kFlushAt for any line shorter than this and its end byte.
  static constexpr std::size_t kSlack = 256;
  static constexpr std::size_t kCapacity = kFlushAt + kSlack;

  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kCapacity);
  std::size_t used_ = 0;
};

struct Options {
  char end = '\n';
  bool utf8 = false;
  std::vector<std::string_view> files;
};

int UsageError(std::string_view problem) {
  Report(marrowick::FormatMessage(marrowick::Message::kCommandUsageError, problem));
  return 2;
}

int WriteError(int reason) {
  Report(marrowick::FormatMessage(marrowick::Message::kCommandWriteError,
                                  marrowick::ErrorText(reason)));
  return 1;
}

// Prints the lines of each file; returns the exit status. Throws WriteFailed.
int PrintRoomLines(const Options& options) {
  Output out;
  int status = 0;
  // Reports a problem with one file after the lines before it, and goes on.
  const auto fail = [&](std::string_view text) {
    out.Flush();
    Report(text);
    status = 1;
  };
  for (const std::string_view path : options.files) {
    try {
      marrowick::RoomFile file(path);
      // Reading it would read back what is written to it, perhaps without end.
      if (file.IsStandardOutput()) {
        fail(marrowick::FormatMessage(marrowick::Message::kCommandInputIsOutput,
                                      marrowick::ShellQuoted(path)));
        continue;
      }
      if (options.utf8) {
        marrowick::ReadRoomLines(file, [&](std::string_view line) {
          out.Append(marrowick::RoomCodePage().ToUtf8(line), options.end);
        });
      } else {
        marrowick::ReadRoomRecords(file, [&](std::span<const std::uint8_t> records) {
          out.AppendRecords(records, options.end);
        });
      }
    } catch (const marrowick::ReadError& error) {
      fail(marrowick::FormatMessage(marrowick::Message::kCommandFileError,
                                    marrowick::ShellQuoted(error.path()),
                                    marrowick::ErrorText(error.reason())));
    } catch (const marrowick::OpenError& error) {
      // Each message one line: a name with a line end in it is quoted.
      fail(marrowick::WithFullStop(marrowick::FormatMessage(marrowick::Message::kCannotOpenFile,
                                                            marrowick::ShellQuoted(error.path()))));
    } catch (const marrowick::Error& error) {
      fail(marrowick::WithFullStop(error.text()));
    }
  }
  out.Flush();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  marrowick::LimitLibrarySearch();
  // Kept while the options, which point into it, are in use.
  const std::vector<std::string> args = marrowick::CommandLineArguments(argc, argv);
  Options options;
  bool only_files = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (only_files || arg == "-" || !arg.starts_with('-')) {
      options.files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "-0" || arg == "--null") {
      options.end = '\0';
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (arg == "--help") {
      const int reason = marrowick::WriteAll(marrowick::Stream::kOutput, kUsage);
      return reason == 0 ? 0 : WriteError(reason);
    } else if (arg == "--version") {
      const int reason =
          marrowick::WriteAll(marrowick::Stream::kOutput, "roomnames " MARROWICK_VERSION "\n");
      return reason == 0 ? 0 : WriteError(reason);
    } else {
      return UsageError(marrowick::FormatMessage(marrowick::Message::kUnknownOption, arg));
    }
  }
  if (options.files.empty()) {
    return UsageError(marrowick::FormatMessage(marrowick::Message::kNoFileGiven));
  }
  // A console that is written characters shows them as a UTF-8 terminal does.
  options.utf8 = options.utf8 || marrowick::IsCharacterConsole(marrowick::Stream::kOutput);
  // With nowhere to write, nothing is read: `roomnames F >&-`.
  if (const int reason = marrowick::WriteProblem(marrowick::Stream::kOutput); reason != 0) {
    return WriteError(reason);
  }
  try {
    return PrintRoomLines(options);
  } catch (const WriteFailed& failure) {
    return WriteError(failure.reason);
  }
}
