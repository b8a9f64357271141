// CellText: a monospaced font drawn as a grid, each character one letter
// wide, so that a line's columns hold whatever the font's own advances. A
// character the font draws wider or narrower than a letter (a symbol of a
// font release's own, or one its hinting widens) is drawn fitted to the
// cell, by the same face scaled across to a letter's width.
#pragma once

#include "win32/windows_api.h"

#include <string_view>
#include <utility>
#include <vector>

namespace marrowick::win32 {

class CellText {
 public:
  // `font` stays the caller's; `drawn` is every character that will be
  // drawn, each measured here once.
  CellText(HFONT font, std::wstring_view drawn);
  ~CellText();
  CellText(const CellText&) = delete;
  CellText& operator=(const CellText&) = delete;

  // The font that draws `c` a cell wide: the given one, or the fitted one.
  HFONT FontOf(wchar_t c) const;
  // Draws `text` from (x, y), clipped to `clip`, one cell a character.
  void Draw(HDC dc, int x, int y, const RECT& clip, std::wstring_view text) const;

 private:
  HFONT font_;
  // A letter's width: each character's cell; 0 for a proportional font,
  // which is drawn as it comes.
  int cell_ = 0;
  // The characters drawn by a font of their own, in order, and the fonts
  // made for them (one for each width fitted).
  std::vector<std::pair<wchar_t, HFONT>> fitted_;
  std::vector<HFONT> made_;
};

}  // namespace marrowick::win32
