#include "ui/listbox/line_order.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "text/codepage.h"

namespace marrowick {

namespace {

struct Tables {
  std::array<std::uint8_t, 256> fold{};
  // Each character of the code page with its byte, by character, for typed text.
  std::array<std::pair<char16_t, std::uint8_t>, 256> bytes{};
  int byte_count = 0;

  Tables() {
    std::array<char16_t, 256> shown{};
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      const QString text = marrowick::FromCodePage(std::string_view(&byte, 1));
      // Every byte of the code page is one character of the basic plane; a
      // converter that says otherwise leaves the byte unfolded and untypable.
      shown[b] = text.size() == 1 ? text.front().unicode() : char16_t{0xFFFF};
      if (shown[b] != 0xFFFF) {
        bytes[byte_count++] = {shown[b], static_cast<std::uint8_t>(b)};
      }
    }
    std::sort(bytes.begin(), bytes.begin() + byte_count);
    for (int b = 0; b < 256; ++b) {
      fold[b] = static_cast<std::uint8_t>(b);
      const char16_t upper = QChar(shown[b]).toUpper().unicode();
      if (upper != shown[b]) {
        if (const auto byte = ByteOf(upper)) {
          fold[b] = *byte;
        }
      }
    }
  }

  std::optional<std::uint8_t> ByteOf(char16_t c) const {
    const auto end = bytes.begin() + byte_count;
    const auto it = std::lower_bound(bytes.begin(), end, std::pair<char16_t, std::uint8_t>{c, 0});
    if (it == end || it->first != c) {
      return std::nullopt;
    }
    return it->second;
  }
};

const Tables& TheTables() {
  static const Tables tables;
  return tables;
}

}  // namespace

const std::array<std::uint8_t, 256>& FoldTable() {
  return TheTables().fold;
}

int CompareLines(std::string_view a, std::string_view b) {
  const auto& fold = TheTables().fold;
  const auto* pa = reinterpret_cast<const std::uint8_t*>(a.data());
  const auto* pb = reinterpret_cast<const std::uint8_t*>(b.data());
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (pa[i] != pb[i] && fold[pa[i]] != fold[pb[i]]) {
      return fold[pa[i]] < fold[pb[i]] ? -1 : 1;
    }
  }
  if (a.size() != b.size()) {
    return a.size() < b.size() ? -1 : 1;
  }
  return common == 0 ? 0 : std::memcmp(pa, pb, common);
}

int ComparePrefix(std::string_view line, std::string_view folded_prefix) {
  const auto& fold = TheTables().fold;
  const std::size_t common = std::min(line.size(), folded_prefix.size());
  for (std::size_t i = 0; i < common; ++i) {
    const std::uint8_t l = fold[static_cast<std::uint8_t>(line[i])];
    const auto p = static_cast<std::uint8_t>(folded_prefix[i]);
    if (l != p) {
      return l < p ? -1 : 1;
    }
  }
  return line.size() < folded_prefix.size() ? -1 : 0;
}

std::optional<std::string> FoldTyped(const QString& text) {
  const Tables& tables = TheTables();
  std::string folded;
  folded.reserve(static_cast<std::size_t>(text.size()));
  for (const QChar c : text) {
    const auto byte = tables.ByteOf(c.unicode());
    if (!byte) {
      return std::nullopt;
    }
    folded.push_back(static_cast<char>(tables.fold[*byte]));
  }
  return folded;
}

}  // namespace marrowick
