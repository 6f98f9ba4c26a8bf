/*
 * Chooses a frame's colour model and converts single pixels, taking YCbCr to RGB two ways that
 * must agree: in doubles and in integers.
 */
#include "decoder/colour.h"

#include "decoder/for_tests.h"
#include "decoder/segments.h"

namespace modJPG {

ColourModel FrameColourModel() {
  const int16_t count = KnownComponents();
  // Without an Adobe transform of 2, four components count as plain CMYK.
  if (count == 4) return AdobeTransform == 2 ? ColourModel::YCCK : ColourModel::CMYK;
  // Two components also land here, so only the first is shown, as grey.
  if (count < 3) return ColourModel::Grey;
  if (AdobeTransform == 0) return ColourModel::RGB;
  const bool rgbIds = FrameComponents[0].Id == 'R' && FrameComponents[1].Id == 'G' && FrameComponents[2].Id == 'B';
  // The letters R, G, B as identifiers decide only while AdobeTransform is negative; a positive
  // value means YCbCr whatever they are.
  return AdobeTransform < 0 && rgbIds ? ColourModel::RGB : ColourModel::YCbCr;
}

void YCbCrToRGB(int16_t Y, int16_t Cb, int16_t Cr, int16_t& red, int16_t& green, int16_t& blue) {
  const double cr7 = Mul16(7, Cr);
  const double cb7 = Mul16(7, Cb);
  const double cr18 = Mul16(18, Cr);
  const double cb40 = Mul16(40, Cb);
  red = RoundTo16(cr7 / 5 + Y);
  // Ties occur here: Y 100, Cb 10, Cr 0 gives 96.5, which rounds to the even 96. TieGreen repeats
  // this order of operations.
  green = RoundTo16((Y - cb7 / 20) - cr18 / 25);
  blue = RoundTo16(cb40 / 23 + Y);
  red = std::clamp<int16_t>(red, 0, 255);
  green = std::clamp<int16_t>(green, 0, 255);
  blue = std::clamp<int16_t>(blue, 0, 255);
}

platform::COLORREF ColourOfSamples(ColourModel model, const int16_t (&s)[kMaxComponents]) {
  switch (model) {
    case ColourModel::Grey: return PixelColour<ColourModel::Grey>(s);
    case ColourModel::YCbCr: return PixelColour<ColourModel::YCbCr>(s);
    case ColourModel::RGB: return PixelColour<ColourModel::RGB>(s);
    case ColourModel::CMYK: return PixelColour<ColourModel::CMYK>(s);
    case ColourModel::YCCK: return PixelColour<ColourModel::YCCK>(s);
  }
  return 0;
}

void ConvertYCbCr(int16_t y, int16_t cb, int16_t cr, int32_t& red, int32_t& green, int32_t& blue) {
  // The qualifier matters: unqualified, the name would find this function and recurse.
  colour::ConvertYCbCr(y, cb, cr, red, green, blue);
}

}  // namespace modJPG
