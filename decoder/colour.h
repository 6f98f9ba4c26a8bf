// Colour: the samples of one pixel's components, by the frame's colour
// model, into the colour the picture box takes. The arithmetic is part of
// the output: YCbCrToRGB's integer-ratio coefficients in doubles, rounded
// half to even, and the integer form of it that gives the same colours.
#pragma once

#include <algorithm>
#include <cstdint>

#include "decoder/modjpg_state.h"
#include "decoder/numeric.h"
#include "platform/gdi.h"

namespace modJPG {

enum class ColourModel { Grey, YCbCr, RGB, CMYK, YCCK };

// The colour roles a model's pixels have: Y, Cb, Cr, K; R, G, B; C, M, Y, K.
constexpr int ComponentsOf(ColourModel model) {
  return model == ColourModel::Grey ? 1 : model == ColourModel::CMYK || model == ColourModel::YCCK ? 4 : 3;
}

// The frame's colour model, from its component count, identifiers and the
// Adobe transform.
ColourModel FrameColourModel();

// Rounds (7 Cr) / 5 + Y, (Y - (7 Cb) / 20) - (18 Cr) / 25 and (40 Cb) / 23 +
// Y in doubles, the products wrapped to 16 bits, half to even, and clamps
// each to 0..255.
void YCbCrToRGB(int16_t Y, int16_t Cb, int16_t Cr, int16_t& red, int16_t& green, int16_t& blue);

// Green where its exact value is a tie: YCbCrToRGB's doubles, rounded and
// clamped (the 16-bit saturation before the clamp changes nothing).
inline int32_t TieGreen(int16_t y, int16_t cb, int16_t cr) {
  const double green = (static_cast<double>(y) - static_cast<double>(Mul16(7, cb)) / 20) -
                       static_cast<double>(Mul16(18, cr)) / 25;
  return std::clamp(static_cast<int32_t>(RoundHalfEvenFast(green)), 0, 255);
}

// The colour of a pixel whose samples, by colour role, are s.
platform::COLORREF ColourOfSamples(ColourModel model, const int16_t (&s)[kMaxComponents]);

namespace colour {

inline int32_t Level(int32_t v) { return std::clamp<int32_t>(v, 0, 255); }

inline platform::COLORREF Colour(int32_t red, int32_t green, int32_t blue) {
  return platform::RGB(static_cast<uint32_t>(red), static_cast<uint32_t>(green), static_cast<uint32_t>(blue));
}

// Adobe files store C, M, Y and K inverted, so a stored value is already
// "how much light": red = inverted C x inverted K / 255, as browsers paint.
inline int32_t InkTimesBlack(int32_t ink, int32_t black) { return (ink * black + 127) / 255; }

// a / b rounded down, b > 0.
inline int32_t FloorDivide(int32_t a, int32_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// YCbCrToRGB's colour as Y plus offsets of the chroma samples, as
// colour_rows.cpp explains and computes eight at a time: red and blue are Y
// plus the nearest integer to (7 Cr) / 5 and (40 Cb) / 23, which are never
// halves; green is Y plus the nearest integer to -(5 A + 4 B) / 100 (A =
// 7 Cb, B = 18 Cr), except where that is a tie.
[[gnu::always_inline]] inline void ConvertYCbCr(int16_t y, int16_t cb, int16_t cr, int32_t& red, int32_t& green,
                                                int32_t& blue) {
  red = Level(y + FloorDivide(Mul16(7, cr) + 2, 5));
  blue = Level(y + FloorDivide(Mul16(40, cb) + 11, 23));
  const int32_t n = 5 * Mul16(7, cb) + 4 * Mul16(18, cr);
  green = (n - 50) % 100 == 0 ? TieGreen(y, cb, cr) : Level(y + FloorDivide(50 - n, 100));
}

}  // namespace colour

// The colour of one pixel from its samples, by colour model, inlined into
// the pixel loops.
template <ColourModel kModel>
platform::COLORREF PixelColour(const int16_t (&s)[kMaxComponents]) {
  using colour::Colour, colour::InkTimesBlack, colour::Level;
  if constexpr (kModel == ColourModel::Grey) {
    const int32_t level = Level(s[0]);
    return Colour(level, level, level);
  } else if constexpr (kModel == ColourModel::RGB) {
    return Colour(Level(s[0]), Level(s[1]), Level(s[2]));
  } else if constexpr (kModel == ColourModel::CMYK) {
    const int32_t k = Level(s[3]);
    return Colour(InkTimesBlack(Level(s[0]), k), InkTimesBlack(Level(s[1]), k), InkTimesBlack(Level(s[2]), k));
  } else {
    int32_t red = 0, green = 0, blue = 0;
    colour::ConvertYCbCr(s[0], s[1], s[2], red, green, blue);
    if constexpr (kModel == ColourModel::YCbCr) return Colour(red, green, blue);
    // YCCK: the conversion gives the complement of the stored inks.
    const int32_t k = Level(s[3]);
    return Colour(InkTimesBlack(255 - red, k), InkTimesBlack(255 - green, k), InkTimesBlack(255 - blue, k));
  }
}

}  // namespace modJPG
