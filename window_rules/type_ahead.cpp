#include "window_rules/type_ahead.h"

#include "text/codepage.h"

namespace marrowick {

int TypeAhead::Type(std::u16string_view text, std::int64_t now_ms, const LineList& lines) {
  if (typed_.empty() || now_ms - last_key_ms_ >= kPauseMs) {
    typed_ = text;
  } else {
    typed_ += text;
  }
  last_key_ms_ = now_ms;
  return Find(lines);
}

std::optional<int> TypeAhead::Backspace(std::int64_t now_ms, const LineList& lines) {
  if (typed_.empty() || now_ms - last_key_ms_ >= kPauseMs) {
    return std::nullopt;
  }
  typed_.pop_back();
  last_key_ms_ = now_ms;
  return Find(lines);
}

int TypeAhead::Find(const LineList& lines) const {
  // A character the code page lacks starts no line.
  const std::optional<std::string> prefix = RoomCodePage().FoldTyped(typed_);
  if (!prefix) {
    return -1;
  }
  const int row = lines.FindPrefix(*prefix);
  // Rows a batch holds back from the view are not there yet.
  return row < lines.Shown() ? row : -1;
}

}  // namespace marrowick
