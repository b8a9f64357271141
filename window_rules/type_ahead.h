// Type-ahead in the list: printable keys typed less than 500 ms apart make a
// prefix, and the first line from the top that starts with it
// (case-insensitively, as in the sort) is selected. Backspace takes back the
// last key; emptying the prefix that way selects the first line. A key after a
// longer pause starts a new prefix. When nothing matches the selection stays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "listcore/line_list.h"

namespace marrowick {

class TypeAhead {
 public:
  static constexpr std::int64_t kPauseMs = 500;

  // A printable key's text typed at `now_ms` (milliseconds from any fixed
  // start): the row to select, or -1 when no line matches.
  int Type(std::u16string_view text, std::int64_t now_ms, const LineList& lines);
  // Backspace at `now_ms`: while a prefix is being typed, takes back its last
  // key and gives the row to select (-1: none matches). Nothing after a pause,
  // when there is no prefix left: the key then goes on as any other.
  std::optional<int> Backspace(std::int64_t now_ms, const LineList& lines);
  // Forgets the prefix: the lines it was typed over are gone.
  void Clear() { typed_.clear(); }

 private:
  int Find(const LineList& lines) const;

  std::u16string typed_;
  std::int64_t last_key_ms_ = 0;
};

}  // namespace marrowick
