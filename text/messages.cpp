#include "text/messages.h"

#include <array>
#include <new>

namespace marrowick {

namespace {

constexpr std::array<std::string_view, 5> kMessages = {
    "Cannot open file %s",
    "Cannot read file %s",
    "Unable to insert a line",
    "Out of memory",
    "Not enough memory to copy the lines",
};

std::string_view Format(Message message) {
  return kMessages.at(static_cast<std::size_t>(message));
}

}  // namespace

std::string FormatMessage(Message message, std::string_view argument) {
  const std::string_view format = Format(message);
  std::string text(format);
  if (const auto at = format.find("%s"); at != std::string_view::npos) {
    text.replace(at, 2, argument);
  }
  return text;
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

}  // namespace marrowick
