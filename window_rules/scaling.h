// Fitting the stored layout to the screen. The layout is stored for 96 pixels
// per inch with a window font 11 pixels high, whose text height the layout
// calls 14. On another density the font is scaled first; then, if the font's
// text height no longer comes out at 14, every place and size is scaled by the
// ratio of the two. Both windows, Qt's and Win32's, fit themselves by it.
#pragma once

#include <functional>

namespace marrowick {

inline constexpr int kStoredDpi = 96;

// number * numerator / denominator (denominator > 0), rounded half away from zero.
int MulDiv(int number, int numerator, int denominator);

// A place and size in pixels, as the stored layout keeps them.
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Scale {
  int font_height;  // the window font's height in pixels
  int text_height;  // its text height, in the layout's own units
  int stored_text_height;

  bool Changes() const { return text_height != stored_text_height; }
  int Apply(int value) const { return MulDiv(value, text_height, stored_text_height); }
  // Left and top, then right and bottom edges, each scaled on its own.
  Rect Apply(const Rect& rect) const;
};

// The scale for a screen of `dpi` pixels per inch. `measure` gives the text
// height of the window font at a pixel height, as this platform measures it;
// only its ratio to the stored font's height counts, so a platform that
// measures fonts differently from the one the layout was made on still gives
// the stored layout at 96 pixels per inch.
Scale ComputeScale(int dpi, int stored_font_height, int stored_text_height,
                   const std::function<double(int font_height)>& measure);

// The edit box is as high as its font needs: the text height plus borders.
inline int EditBoxHeight(const Scale& scale) {
  constexpr int kEditBorders = 8;
  return scale.text_height + kEditBorders;
}

// A list row's height for a font of this ascent and descent in pixels,
// unrounded: each rounded up, the text cell a hinted rasterizer lays a line
// out in.
int RowHeight(double ascent, double descent);

}  // namespace marrowick
