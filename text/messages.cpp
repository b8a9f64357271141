#include "text/messages.h"

#include <algorithm>
#include <array>
#include <new>
#include <string>

namespace marrowick {

namespace {

// Indexed by Message: both come from the one list in messages.h.
constexpr std::array kMessages = {
#define MARROWICK_MESSAGE_TEXT(name, text) std::string_view(text),
    MARROWICK_MESSAGES(MARROWICK_MESSAGE_TEXT)
#undef MARROWICK_MESSAGE_TEXT
};

std::string_view Format(Message message) {
  return kMessages.at(static_cast<std::size_t>(message));
}

}  // namespace

std::string FormatMessage(Message message, std::string_view argument) {
  return FormatMessage(message, argument, {});
}

std::string FormatMessage(Message message, std::string_view first, std::string_view second) {
  // Built from the format's pieces, so that nothing filled in is looked at.
  const std::string_view format = Format(message);
  std::string text;
  std::size_t from = 0;
  for (const std::string_view argument : {first, second}) {
    const std::size_t at = format.find("%s", from);
    if (at == std::string_view::npos) {
      break;
    }
    text.append(format.substr(from, at - from)).append(argument);
    from = at + 2;
  }
  return text.append(format.substr(from));
}

std::string RoomsListed(long long count) {
  return count == 1 ? FormatMessage(Message::kOneRoomListed)
                    : FormatMessage(Message::kRoomsListed, std::to_string(count));
}

std::string WithFullStop(std::string_view text) {
  std::string shown(text);
  if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') {
    shown.push_back('.');
  }
  return shown;
}

std::string ReportText(const std::exception& error) {
  if (const auto* known = dynamic_cast<const Error*>(&error)) {
    return WithFullStop(known->text());
  }
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return WithFullStop(FormatMessage(Message::kOutOfMemory));
  }
  return WithFullStop(error.what());
}

std::string ShellQuoted(std::string_view name) {
  const auto control = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  };
  if (std::none_of(name.begin(), name.end(), control)) {
    return std::string(name);
  }
  std::string quoted;
  bool in_quotes = false;
  for (const char c : name) {
    if (control(c)) {
      if (in_quotes) {
        quoted += '\'';
        in_quotes = false;
      }
      static constexpr std::string_view kHex = "0123456789abcdef";
      const auto byte = static_cast<unsigned char>(c);
      switch (c) {
        case '\n':
          quoted += "$'\\n'";
          break;
        case '\t':
          quoted += "$'\\t'";
          break;
        case '\r':
          quoted += "$'\\r'";
          break;
        default:
          quoted += "$'\\x";
          quoted += kHex[byte >> 4];
          quoted += kHex[byte & 0xF];
          quoted += '\'';
          break;
      }
      continue;
    }
    if (!in_quotes) {
      quoted += '\'';
      in_quotes = true;
    }
    if (c == '\'') {
      quoted += "'\\''";  // out, an escaped quote, back in
    } else {
      quoted += c;
    }
  }
  if (in_quotes) {
    quoted += '\'';
  }
  return quoted;
}

}  // namespace marrowick
