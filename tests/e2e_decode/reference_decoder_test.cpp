// The reference's arithmetic on numbers worked out by hand, so that the
// end-to-end comparisons rest on something other than the reference itself.
#include "e2e_decode/reference_decoder.h"

#include <gtest/gtest.h>

namespace {

using reference::Grid;
using reference::Rgb;

TEST(ReferenceArithmetic, RoundsHalfToEven) {
  const struct {
    double value;
    double rounded;
  } kCases[] = {{12.5, 12}, {13.5, 14}, {-1.5, -2}, {-2.5, -2}, {1.71875, 2}, {-0.4, 0}, {-2.6, -3}, {7, 7}};
  for (const auto& c : kCases) EXPECT_EQ(reference::RoundHalfEven(c.value), c.rounded) << c.value;
}

// 16 cos(uA) B = 11.10 for u = 1; 16 cos(vA) cos(uA) = 15.39 for u = v = 1.
TEST(ReferenceArithmetic, CosineProducts) {
  const struct {
    int x, y, v, u;
    int16_t product;
  } kCases[] = {{0, 0, 0, 0, 8},  {0, 0, 0, 1, 11}, {0, 0, 0, 2, 10}, {0, 0, 0, 3, 9},  {0, 0, 0, 4, 8},
                {0, 0, 0, 5, 6},  {0, 0, 0, 6, 4},  {0, 0, 0, 7, 2},  {0, 0, 1, 0, 11}, {0, 0, 1, 1, 15},
                {0, 0, 1, 2, 14}, {0, 0, 1, 3, 13}, {0, 0, 1, 4, 11}, {0, 0, 1, 5, 9},  {0, 0, 1, 6, 6},
                {0, 0, 1, 7, 3},  {0, 1, 0, 1, 9},  {7, 7, 0, 0, 8},  {7, 0, 1, 0, -11}};
  for (const auto& c : kCases) {
    EXPECT_EQ(reference::CosProduct(c.x, c.y, c.v, c.u), c.product) << c.x << c.y << c.v << c.u;
  }
}

Grid Coefficients(int16_t dc, int16_t firstAc) {
  Grid coefficients{};
  coefficients[0][0] = dc;
  coefficients[0][1] = firstAc;
  return coefficients;
}

// Every row alike, since only horizontal frequencies are present. With 100
// and 10: round(800/64) = 12 (12.5, tie to even) plus round(10 * 11/64) = 2,
// round(10 * 9/64) = 1, ... plus 128.
TEST(ReferenceArithmetic, InverseTransformRoundsEachTerm) {
  const struct {
    int16_t dc, firstAc, levelShift;
    int16_t row[8];
  } kCases[] = {{100, 10, 128, {142, 141, 141, 140, 140, 139, 139, 138}},
                {100, 0, 128, {140, 140, 140, 140, 140, 140, 140, 140}},
                {-12, 0, 128, {126, 126, 126, 126, 126, 126, 126, 126}},
                {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << "dc " << c.dc << ", ac " << c.firstAc << ", shift " << c.levelShift);
    const Grid samples = reference::InverseTransform(Coefficients(c.dc, c.firstAc), c.levelShift);
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 8; ++y) EXPECT_EQ(samples[x][y], c.row[y]) << "row " << x << ", column " << y;
    }
  }
}

// (100, 10, 0): green 100 - 70/20 = 96.5 goes to 96. (128, -128, 127): red
// 128 + 177.8 clamps to 255; green 128 + 44.8 - 91.44 = 81.36; blue
// 128 - 222.6 clamps to 0. (100, 0, 4682): 7 * 4682 wraps to -32762.
TEST(ReferenceArithmetic, ColourConversion) {
  const struct {
    int16_t y, cb, cr;
    Rgb rgb;
  } kCases[] = {{128, 0, 0, {128, 128, 128}},
                {100, 10, 0, {100, 96, 117}},
                {101, 10, 0, {101, 98, 118}},
                {128, -128, 127, {255, 81, 0}},
                {100, 0, 4682, {0, 0, 100}}};
  for (const auto& c : kCases) {
    const Rgb rgb = reference::YCbCrToRgb(c.y, c.cb, c.cr);
    EXPECT_EQ(rgb, c.rgb) << c.y << ", " << c.cb << ", " << c.cr << " gave " << rgb.red << ", " << rgb.green << ", "
                          << rgb.blue;
  }
}

}  // namespace
