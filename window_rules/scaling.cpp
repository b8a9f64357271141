#include "window_rules/scaling.h"

#include <cmath>
#include <cstdint>

namespace marrowick {

int MulDiv(int number, int numerator, int denominator) {
  const std::int64_t product = std::int64_t{number} * numerator;
  const std::int64_t half = denominator / 2;
  return static_cast<int>((product >= 0 ? product + half : product - half) / denominator);
}

Rect Scale::Apply(const Rect& rect) const {
  const int left = Apply(rect.left);
  const int top = Apply(rect.top);
  const int right = Apply(rect.left + rect.width);
  const int bottom = Apply(rect.top + rect.height);
  return {left, top, right - left, bottom - top};
}

Scale ComputeScale(int dpi, int stored_font_height, int stored_text_height,
                   const std::function<double(int font_height)>& measure) {
  const int font_height = MulDiv(stored_font_height, dpi, kStoredDpi);
  const double ratio = measure(font_height) / measure(stored_font_height);
  const int text_height = static_cast<int>(std::lround(stored_text_height * ratio));
  return {font_height, text_height, stored_text_height};
}

int RowHeight(double ascent, double descent) {
  return static_cast<int>(std::ceil(ascent) + std::ceil(descent));
}

}  // namespace marrowick
