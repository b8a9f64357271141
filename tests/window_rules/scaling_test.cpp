// The rule that fits the stored layout to the screen's density.
#include "window_rules/scaling.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

using marrowick::Rect;

struct MulDivRow {
  const char* name;
  int number, numerator, denominator, expected;
  friend void PrintTo(const MulDivRow& row, std::ostream* out) { *out << row.name; }
};

class MulDivTest : public testing::TestWithParam<MulDivRow> {};

TEST_P(MulDivTest, RoundsHalfAwayFromZero) {
  const MulDivRow& row = GetParam();
  EXPECT_EQ(marrowick::MulDiv(row.number, row.numerator, row.denominator), row.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, MulDivTest,
    testing::Values(MulDivRow{"exact", 305, 14, 14, 305},
                    MulDivRow{"half_rounds_up", 11, 144, 96, 17},           // 16.5
                    MulDivRow{"below_half_rounds_down", 257, 15, 14, 275},  // 275.36
                    MulDivRow{"a_third_rounds_down", 1, 1, 3, 0},
                    MulDivRow{"two_thirds_round_up", 1, 2, 3, 1},
                    MulDivRow{"negative_half_rounds_away", -11, 144, 96, -17},
                    MulDivRow{"no_overflow", 2'000'000'000, 3, 4, 1'500'000'000}),
    [](const testing::TestParamInfo<MulDivRow>& info) { return info.param.name; });

struct ScaleRow {
  const char* name;
  int dpi, font_height, text_height;
  Rect list_box, button;
  friend void PrintTo(const ScaleRow& row, std::ostream* out) { *out << row.name; }
};

class ComputeScaleTest : public testing::TestWithParam<ScaleRow> {};

// A platform that measures text 9% taller than the layout's own: at 96 dpi
// that difference must not scale anything.
TEST_P(ComputeScaleTest, ScalesByTheMeasuredTextHeight) {
  const ScaleRow& row = GetParam();
  const marrowick::Scale scale =
      marrowick::ComputeScale(row.dpi, 11, 14, [](int height) { return height * 1.09 + 0.3; });
  EXPECT_EQ(scale.font_height, row.font_height);
  EXPECT_EQ(scale.text_height, row.text_height);
  EXPECT_EQ(scale.Changes(), row.dpi != 96);
  EXPECT_EQ(scale.Apply(Rect{0, 0, 305, 257}), row.list_box);
  EXPECT_EQ(scale.Apply(Rect{200, 264, 105, 21}), row.button);
}

INSTANTIATE_TEST_SUITE_P(
    Densities, ComputeScaleTest,
    testing::Values(
        ScaleRow{
            "dpi96_keeps_the_stored_layout", 96, 11, 14, {0, 0, 305, 257}, {200, 264, 105, 21}},
        ScaleRow{"dpi120", 120, 14, 18, {0, 0, 392, 330}, {257, 339, 135, 27}},
        ScaleRow{"dpi144", 144, 17, 21, {0, 0, 458, 386}, {300, 396, 158, 32}},
        ScaleRow{"dpi192", 192, 22, 28, {0, 0, 610, 514}, {400, 528, 210, 42}},
        ScaleRow{"dpi72", 72, 8, 10, {0, 0, 218, 184}, {143, 189, 75, 15}}),
    [](const testing::TestParamInfo<ScaleRow>& info) { return info.param.name; });

// Right and bottom edges are scaled like left and top, so neighbours that
// touch still touch after scaling.
TEST(Scale, EdgesScaleTogether) {
  const marrowick::Scale scale{16, 21, 14};
  const Rect left = scale.Apply(Rect{0, 264, 193, 22});
  const Rect right = scale.Apply(Rect{193, 264, 112, 22});
  EXPECT_EQ(left.left + left.width, right.left);
  // At 1.5: edges at 1 and 2 go to 2 and 3, so the width is 1, although a
  // width of 1 scaled alone would be 2.
  EXPECT_EQ(scale.Apply(Rect{1, 1, 1, 1}), (Rect{2, 2, 1, 1}));
}

// Ascent and descent each rounded up, not their sum: "Courier New" at 11 px
// (9.16 and 3.30 px) takes 14, where the rounded sum would give 13.
TEST(RowHeight, RoundsAscentAndDescentUpEachOnItsOwn) {
  EXPECT_EQ(marrowick::RowHeight(1705.0 * 11 / 2048, 615.0 * 11 / 2048), 14);
  EXPECT_EQ(marrowick::RowHeight(10.0, 3.0), 13);
}

}  // namespace
