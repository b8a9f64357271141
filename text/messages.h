// Message texts and the error type that carries them. Every text the program
// shows or writes for a failure comes from the list below; what it fills in
// may be the system's own words for the failure (os/file.h's
// ErrorText(), "Unknown error N" where the system has none), which the OS
// layer, below this one, words. Help and version output are no failures: each
// program has its own.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace marrowick {

// Every message, named and worded in this one list: the Message enum and the
// table in messages.cpp are both made from it, so that a name can't be added
// without its text or out of step with it.
#define MARROWICK_MESSAGES(X)                                                                 \
  X(kCannotOpenFile, "Cannot open file %s")                                                   \
  X(kCannotReadFile, "Cannot read file %s")                                                   \
  X(kUnableToInsertLine, "Unable to insert a line")                                           \
  X(kOutOfMemory, "Out of memory")                                                            \
  X(kNotEnoughMemoryToCopy, "Not enough memory to copy the lines")                            \
  X(kRoomsListed, "%s rooms listed.")                                                         \
  X(kOneRoomListed, "1 room listed.")                                                         \
  /* The command line's, both programs'. */                                                   \
  X(kUnknownOption, "unknown option '%s'")                                                    \
  X(kNoFileGiven, "no FILE given")                                                            \
  X(kMoreThanOneFile, "more than one FILE")                                                   \
  /* roomnames' lines on standard error; kCommandFileError's second is the system's words. */ \
  X(kCommandUsageError, "roomnames: %s\nTry 'roomnames --help' for more information.")        \
  X(kCommandWriteError, "roomnames: write error: %s")                                         \
  X(kCommandFileError, "roomnames: %s: %s")                                                   \
  X(kCommandInputIsOutput, "roomnames: %s: input file is output file")                        \
  /* The window's, before it opens: on standard error, or what it says there. */              \
  X(kWindowUsageError,                                                                        \
    "marrowick: %s\nUsage: marrowick [FILE]\nTry 'marrowick --help' for more information.")   \
  X(kWindowWriteError, "marrowick: write error: %s")                                          \
  X(kWindowCannotStart, "marrowick: %s")                                                      \
  X(kNoDisplay, "no display: DISPLAY is not set and no Wayland compositor answers")           \
  X(kCannotOpenDisplay, "cannot open display %s")

enum class Message : std::uint8_t {
#define MARROWICK_MESSAGE_NAME(name, text) name,
  MARROWICK_MESSAGES(MARROWICK_MESSAGE_NAME)
#undef MARROWICK_MESSAGE_NAME
};

// The message with its one "%s" replaced by `argument`, byte for byte. Only the
// format's own "%s" is replaced; the argument is never read as a format.
std::string FormatMessage(Message message, std::string_view argument = {});
// The same for a message with two: its first "%s" replaced by `first`, its
// second by `second`.
std::string FormatMessage(Message message, std::string_view first, std::string_view second);

// The text as the error report shows it: a full stop is added when the text is
// not empty and its last byte sorts after '.' (0x2E), so "Cannot open file "
// stays as it is and "Cannot open file a.srb" ends in a full stop.
std::string WithFullStop(std::string_view text);

// What a screen reader is told after a read: how many lines the list holds
// now, as kRoomsListed, or kOneRoomListed for one. Not an error: nothing shows.
std::string RoomsListed(long long count);

// A file name as a line of standard error shows it: unchanged, unless it
// holds a control code (a line end in it would forge another line of the
// stream); then quoted as a POSIX shell reads it back, control codes as
// $'\n' or $'\x01': 'missing'$'\n''Room 99: Forged'.
std::string ShellQuoted(std::string_view name);

// What the application's error report shows for an error that escaped an
// event handler: its text with the full stop rule; a failed allocation as
// kOutOfMemory.
std::string ReportText(const std::exception& error);

// A failure reported to the user. Nothing between the place that raises it and
// the application's one error report catches it.
class Error : public std::exception {
 public:
  explicit Error(std::string text) : text_(std::move(text)) {}
  // The whole message, bytes as they are; what() stops at a NUL byte.
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The file at `path` can't be opened for reading.
class OpenError : public Error {
 public:
  explicit OpenError(std::string_view path)
      : Error(FormatMessage(Message::kCannotOpenFile, path)), path_(path) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Reading the open file at `path` failed for a reason other than its end.
class ReadError : public Error {
 public:
  ReadError(std::string_view path, int reason)
      : Error(FormatMessage(Message::kCannotReadFile, path)), path_(path), reason_(reason) {}
  const std::string& path() const { return path_; }
  // Why the call failed, in the system's own code (errno on Linux,
  // GetLastError() on Windows), for ErrorText().
  int reason() const { return reason_; }

 private:
  std::string path_;
  int reason_;
};

}  // namespace marrowick
