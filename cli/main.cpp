// roomnames: prints the room lines of room-name block files, for scripts.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "roomnames/codepage.h"
#include "roomnames/read_room_lines.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: roomnames [-0|--null] [--utf8] FILE...\n"
    "Print the room lines of each room-name block FILE, one per line, in file order.\n"
    "\n"
    "  -0, --null   end each line with a NUL byte instead of a newline\n"
    "      --utf8   convert names from code page 1252 to UTF-8\n"
    "      --help   show this help and exit\n"
    "      --version  show the version and exit\n"
    "\n"
    "Exit status: 0 when every file was read, 1 when a file could not be opened\n"
    "or the output could not be written, 2 on a usage error.\n";

// Writes everything, retrying short writes; false when the output is gone.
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

// Standard output in large writes.
class Output {
 public:
  static constexpr std::size_t kFlushAt = 1 << 20;

  void Append(std::string_view line, char end) {
    if (line.size() >= kSlack) {  // only converted lines can be this long
      Flush();
      ok_ = ok_ && WriteAll(STDOUT_FILENO, line) && WriteAll(STDOUT_FILENO, {&end, 1});
      return;
    }
    std::memcpy(buffer_.get() + used_, line.data(), line.size());
    used_ += line.size();
    buffer_[used_++] = end;
    if (used_ >= kFlushAt) {
      Flush();
    }
  }

  void Flush() {
    ok_ = ok_ && WriteAll(STDOUT_FILENO, {buffer_.get(), used_});
    used_ = 0;
  }

  bool ok() const { return ok_; }

 private:
  // Room past kFlushAt for any line shorter than this and its end byte.
  static constexpr std::size_t kSlack = 256;

  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kFlushAt + kSlack);
  std::size_t used_ = 0;
  bool ok_ = true;
};

struct Options {
  char end = '\n';
  bool utf8 = false;
  std::vector<std::string_view> files;
};

int UsageError(std::string_view problem) {
  const std::string text = "roomnames: " + std::string(problem) + "\n" +
                           "Try 'roomnames --help' for more information.\n";
  WriteAll(STDERR_FILENO, text);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool only_files = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (only_files || arg == "-" || !arg.starts_with('-')) {
      options.files.push_back(arg);
    } else if (arg == "--") {
      only_files = true;
    } else if (arg == "-0" || arg == "--null") {
      options.end = '\0';
    } else if (arg == "--utf8") {
      options.utf8 = true;
    } else if (arg == "--help") {
      return WriteAll(STDOUT_FILENO, kUsage) ? 0 : 1;
    } else if (arg == "--version") {
      return WriteAll(STDOUT_FILENO, "roomnames " MARROWICK_VERSION "\n") ? 0 : 1;
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }
  if (options.files.empty()) {
    return UsageError("no FILE given");
  }

  Output out;
  int status = 0;
  for (const std::string_view file : options.files) {
    try {
      if (options.utf8) {
        roomnames::ReadRoomLines(file, [&](std::string_view line) {
          out.Append(roomnames::CodePageToUtf8(line), options.end);
        });
      } else {
        roomnames::ReadRoomLines(file,
                                 [&](std::string_view line) { out.Append(line, options.end); });
      }
    } catch (const roomnames::Error& error) {
      // Keep the order of output and errors on a shared terminal.
      out.Flush();
      WriteAll(STDERR_FILENO, roomnames::WithFullStop(error.text()) + "\n");
      status = 1;
    }
  }
  out.Flush();
  if (!out.ok()) {
    WriteAll(STDERR_FILENO, std::string("roomnames: write error: ") + std::strerror(errno) + "\n");
    return 1;
  }
  return status;
}
