#include "win32/cell_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace marrowick::win32 {

namespace {

int WidthOf(HDC dc, wchar_t c) {
  INT width = 0;
  ::GetCharWidth32W(dc, c, c, &width);
  return width;
}

}  // namespace

CellText::CellText(HFONT font, std::wstring_view drawn) : font_(font) {
  const HDC dc = ::CreateCompatibleDC(nullptr);
  const HGDIOBJ old = ::SelectObject(dc, font);
  cell_ = WidthOf(dc, L'A');
  LOGFONTW shape{};
  ::GetObjectW(font, sizeof shape, &shape);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  // The bit set means a variable pitch. A proportional face (one the system
  // put in for a monospaced font it lacks) has no columns to keep: its
  // letters drawn a cell apart, or stretched to one, would only look wrong.
  if ((metrics.tmPitchAndFamily & TMPF_FIXED_PITCH) != 0) {
    cell_ = 0;
  }
  const LONG across = shape.lfWidth != 0 ? shape.lfWidth : metrics.tmAveCharWidth;
  std::vector<std::pair<LONG, HFONT>> by_width;  // the fonts made, by lfWidth
  const auto made_across = [&](LONG width) {
    const auto found = std::find_if(by_width.begin(), by_width.end(),
                                    [&](const auto& made) { return made.first == width; });
    if (found != by_width.end()) {
      return found->second;
    }
    LOGFONTW fitted = shape;
    fitted.lfWidth = width;
    const HFONT made = ::CreateFontIndirectW(&fitted);
    by_width.emplace_back(width, made);
    return made;
  };
  std::vector<wchar_t> seen;
  for (const wchar_t c : drawn) {
    if (std::find(seen.begin(), seen.end(), c) != seen.end()) {
      continue;
    }
    seen.push_back(c);
    ::SelectObject(dc, font);
    const int width = WidthOf(dc, c);
    if (width == cell_ || width <= 0 || cell_ <= 0) {
      continue;
    }
    // Scaled across by the cell over the glyph's width; hinting rounds the
    // result, so the widths nearby are tried too and the nearest kept.
    const LONG guess = std::lround(static_cast<double>(across) * cell_ / width);
    HFONT best = nullptr;
    int best_miss = std::abs(width - cell_);
    for (const LONG step : {0, -1, 1, -2, 2}) {
      const LONG candidate = guess + step;
      if (candidate <= 0) {
        continue;
      }
      const HFONT made = made_across(candidate);
      ::SelectObject(dc, made);
      const int miss = std::abs(WidthOf(dc, c) - cell_);
      if (miss < best_miss) {
        best = made;
        best_miss = miss;
      }
      if (miss == 0) {
        break;
      }
    }
    if (best != nullptr) {
      fitted_.emplace_back(c, best);
    }
  }
  ::SelectObject(dc, old);
  ::DeleteDC(dc);
  std::sort(fitted_.begin(), fitted_.end());
  // The fonts tried and not kept go at once.
  for (const auto& [width, made] : by_width) {
    const bool kept = std::any_of(fitted_.begin(), fitted_.end(),
                                  [&](const auto& one) { return one.second == made; });
    if (kept) {
      made_.push_back(made);
    } else {
      ::DeleteObject(made);
    }
  }
}

CellText::~CellText() {
  for (const HFONT made : made_) {
    ::DeleteObject(made);
  }
}

HFONT CellText::FontOf(wchar_t c) const {
  const auto found = std::lower_bound(fitted_.begin(), fitted_.end(), c,
                                      [](const auto& one, wchar_t key) { return one.first < key; });
  return found != fitted_.end() && found->first == c ? found->second : font_;
}

void CellText::Draw(HDC dc, int x, int y, const RECT& clip, std::wstring_view text) const {
  if (cell_ <= 0) {
    const HGDIOBJ old = ::SelectObject(dc, font_);
    ::ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, text.data(), static_cast<UINT>(text.size()),
                  nullptr);
    ::SelectObject(dc, old);
    return;
  }
  // Each run of one font drawn at once, every character advancing one cell.
  const std::vector<INT> advances(text.size(), cell_);
  const HGDIOBJ old = ::SelectObject(dc, font_);
  std::size_t start = 0;
  while (start < text.size() && x < clip.right) {
    const HFONT font = FontOf(text[start]);
    std::size_t end = start + 1;
    while (end < text.size() && FontOf(text[end]) == font) {
      ++end;
    }
    ::SelectObject(dc, font);
    const auto length = static_cast<UINT>(end - start);
    ::ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, text.data() + start, length, advances.data());
    x += static_cast<int>(length) * cell_;
    start = end;
  }
  ::SelectObject(dc, old);
}

}  // namespace marrowick::win32
