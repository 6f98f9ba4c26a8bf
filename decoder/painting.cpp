#include "decoder/painting.h"

#include <emmintrin.h>

#include <algorithm>
#include <new>
#include <stdexcept>

#include "decoder/limits.h"
#include "decoder/numeric.h"
#include "decoder/unit_rows.h"
#include "platform/host.h"

namespace modJPG {
namespace {

// Luminance, RGB, CMY and K samples are level-shifted; chrominance is
// centred on zero, as the colour conversion expects it.
int16_t LevelShift(ColourModel model, int16_t frameIndex) {
  const bool chroma = (model == ColourModel::YCbCr || model == ColourModel::YCCK) && (frameIndex == 1 || frameIndex == 2);
  return chroma ? 0 : 128;
}

// Sample row = r / sy lies in block row row / 8, at row % 8 of its block;
// likewise for columns. Blocks are 64 samples, h to a block row.
UnitPart MakePart(int16_t frame, int16_t levelShift, int firstBlock, int h, int v, int sx, int sy) {
  UnitPart part{frame, levelShift, firstBlock, h, v, sx, sy, {}, {}};
  for (int r = 0; r < kMaxUnitSize; ++r) {
    const int row = r / sy;
    part.rowOffset[r] = static_cast<int16_t>((row / 8) * h * 64 + (row % 8) * 8);
  }
  for (int c = 0; c < kMaxUnitSize; ++c) {
    const int col = c / sx;
    part.colOffset[c] = static_cast<int16_t>((col / 8) * 64 + col % 8);
  }
  return part;
}

int32_t Level(int32_t v) { return std::clamp<int32_t>(v, 0, 255); }

platform::COLORREF Colour(int32_t red, int32_t green, int32_t blue) {
  return platform::RGB(static_cast<uint32_t>(red), static_cast<uint32_t>(green), static_cast<uint32_t>(blue));
}

// Adobe files store C, M, Y and K inverted, so a stored value is already
// "how much light": red = inverted C x inverted K / 255, as browsers paint.
int32_t InkTimesBlack(int32_t ink, int32_t black) { return (ink * black + 127) / 255; }

// a / b rounded down, b > 0.
int32_t FloorDivide(int32_t a, int32_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// YCbCrToRGB's colour as Y plus offsets of the chroma samples, as
// unit_rows.cpp explains and computes eight at a time: red and blue are Y
// plus the nearest integer to (7 Cr) / 5 and (40 Cb) / 23, which are never
// halves; green is Y plus the nearest integer to -(5 A + 4 B) / 100 (A =
// 7 Cb, B = 18 Cr), except where that is a tie.
__attribute__((always_inline)) inline void ConvertInline(int16_t y, int16_t cb, int16_t cr, int32_t& red,
                                                          int32_t& green, int32_t& blue) {
  red = Level(y + FloorDivide(Mul16(7, cr) + 2, 5));
  blue = Level(y + FloorDivide(Mul16(40, cb) + 11, 23));
  const int32_t n = 5 * Mul16(7, cb) + 4 * Mul16(18, cr);
  green = (n - 50) % 100 == 0 ? TieGreen(y, cb, cr) : Level(y + FloorDivide(50 - n, 100));
}

}  // namespace

void ConvertYCbCr(int16_t y, int16_t cb, int16_t cr, int32_t& red, int32_t& green, int32_t& blue) {
  ConvertInline(y, cb, cr, red, green, blue);
}

namespace {

// The colour of one pixel from its samples, by colour model.
template <ColourModel kModel>
platform::COLORREF PixelColour(const int16_t (&s)[kMaxComponents]) {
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
    ConvertInline(s[0], s[1], s[2], red, green, blue);
    if constexpr (kModel == ColourModel::YCbCr) return Colour(red, green, blue);
    // YCCK: the conversion gives the complement of the stored inks.
    const int32_t k = Level(s[3]);
    return Colour(InkTimesBlack(255 - red, k), InkTimesBlack(255 - green, k), InkTimesBlack(255 - blue, k));
  }
}

// Where stored pixel (x, y) of a width x height frame lands on the screen.
void Orient(int32_t& x, int32_t& y) {
  const int32_t w = ImgWidth, h = ImgHeight, sx = x, sy = y;
  switch (Orientation) {
    case 2: x = w - 1 - sx; break;
    case 3: x = w - 1 - sx; y = h - 1 - sy; break;
    case 4: y = h - 1 - sy; break;
    case 5: x = sy; y = sx; break;
    case 6: x = h - 1 - sy; y = sx; break;
    case 7: x = h - 1 - sy; y = w - 1 - sx; break;
    case 8: x = sy; y = w - 1 - sx; break;
    default: break;
  }
}

}  // namespace

int16_t KnownComponents() { return std::min<int16_t>(FrameComponentCount, kMaxComponents); }

ColourModel FrameColourModel() {
  const int16_t count = KnownComponents();
  if (count == 4) return AdobeTransform == 2 ? ColourModel::YCCK : ColourModel::CMYK;
  if (count < 3) return ColourModel::Grey;
  if (AdobeTransform == 0) return ColourModel::RGB;
  const bool rgbIds = FrameComponents[0].Id == 'R' && FrameComponents[1].Id == 'G' && FrameComponents[2].Id == 'B';
  return AdobeTransform < 0 && rgbIds ? ColourModel::RGB : ColourModel::YCbCr;
}

int16_t MaxH() {
  int16_t h = 1;
  for (int16_t i = 0; i < KnownComponents(); ++i) h = std::max(h, FrameComponents[i].H);
  return h;
}

int16_t MaxV() {
  int16_t v = 1;
  for (int16_t i = 0; i < KnownComponents(); ++i) v = std::max(v, FrameComponents[i].V);
  return v;
}

namespace {

// Units of the given frame components, in decoding order: each laid out
// from its own sampling factors within units of the largest.
UnitPlan PlanComponentUnits(ColourModel model, const int16_t* frames, int count) {
  UnitPlan plan{};
  plan.model = model;
  const int16_t hMax = MaxH(), vMax = MaxV();
  plan.width = 8 * hMax;
  plan.height = 8 * vMax;
  plan.partCount = count;
  int block = 0;
  for (int i = 0; i < count; ++i) {
    const int16_t frame = frames[i];
    const FrameComponent& c = FrameComponents[frame];
    plan.parts[i] = MakePart(frame, LevelShift(model, frame), block, c.H, c.V, hMax / c.H, vMax / c.V);
    plan.byRole[frame] = i;
    block += c.H * c.V;
  }
  return plan;
}

}  // namespace

UnitPlan PlanScanUnits() {
  if (ScanComponents == 1) {
    UnitPlan plan{};
    const int16_t frame = ScanComps[0].Frame;
    plan.model = ColourModel::Grey;
    plan.width = plan.height = 8;
    plan.partCount = 1;
    plan.parts[0] = MakePart(frame, LevelShift(FrameColourModel(), frame), 0, 1, 1, 1, 1);
    return plan;
  }
  int16_t frames[kMaxComponents];
  for (int i = 0; i < ScanComponents; ++i) frames[i] = ScanComps[i].Frame;
  return PlanComponentUnits(FrameColourModel(), frames, ScanComponents);
}

UnitPlan PlanFrameUnits() {
  const ColourModel model = FrameColourModel();
  const int16_t frames[kMaxComponents] = {0, 1, 2, 3};
  return PlanComponentUnits(model, frames, model == ColourModel::Grey ? 1 : KnownComponents());
}

void SizeTarget(platform::PictureBox& Target) {
  RefusePictureTooLarge();
  const bool turned = Orientation >= 5 && Orientation <= 8;
  Target.SetLeft(0);
  Target.SetTop(0);
  try {
    Target.SetWidth(turned ? ImgHeight : ImgWidth);
    Target.SetHeight(turned ? ImgWidth : ImgHeight);
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("Not enough memory for a picture of " + FrameSizeText());
  }
}

namespace {

constexpr int ComponentsOf(ColourModel model) {
  return model == ColourModel::Grey ? 1 : model == ColourModel::CMYK || model == ColourModel::YCCK ? 4 : 3;
}

// Each pixel through SetPixel; where the unit lies inside the picture box
// unturned, SetPixel's store is made directly into the rows of its image.
template <ColourModel kModel>
void PaintPixels(const UnitPlan& plan, platform::HDC dc, int32_t x, int32_t y, int rows, int cols) {
  constexpr int kComponents = ComponentsOf(kModel);
  const int16_t* base[kComponents] = {};
  const UnitPart* parts[kComponents] = {};
  for (int role = 0; role < kComponents; ++role) {
    parts[role] = &plan.parts[plan.byRole[role]];
    base[role] = &UnitBlocks[parts[role]->firstBlock].s[0][0];
  }
  platform::PersistentImage* image = platform::ImageOf(dc);
  const bool direct = image != nullptr && Orientation == 1 && x >= 0 && y >= 0 && x + cols <= image->Width() &&
                      y + rows <= image->Height();
  uint32_t* first = direct ? image->RowsForWriting(y, y + rows) + x : nullptr;
  for (int r = 0; r < rows; ++r) {
    const int16_t* row[kComponents] = {};
    for (int role = 0; role < kComponents; ++role) row[role] = base[role] + parts[role]->rowOffset[r];
    uint32_t* out = direct ? first + static_cast<size_t>(r) * static_cast<size_t>(image->Width()) : nullptr;
    for (int c = 0; c < cols; ++c) {
      int16_t s[kMaxComponents] = {};
      for (int role = 0; role < kComponents; ++role) s[role] = row[role][parts[role]->colOffset[c]];
      const platform::COLORREF colour = PixelColour<kModel>(s);
      if (direct) {
        out[c] = platform::ToImagePixel(colour);
      } else {
        int32_t px = x + c, py = y + r;
        Orient(px, py);
        platform::SetPixel(dc, px, py, colour);
      }
    }
  }
}

}  // namespace

namespace {

__m128i LoadFour(const uint32_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }

// Four pixels along an image row from `to`, forward (step 1) or backward.
void StoreFour(__m128i four, uint32_t* to, ptrdiff_t step) {
  if (step != 1) {
    four = _mm_shuffle_epi32(four, _MM_SHUFFLE(0, 1, 2, 3));
    to -= 3;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(to), four);
}

// Four columns of four pixels (rows `stride` apart from `from`), each stored
// along an image row, the rows outerStep apart.
void StoreColumnsOfFour(const uint32_t* from, ptrdiff_t stride, uint32_t* to, ptrdiff_t outerStep, ptrdiff_t step) {
  const __m128i r0 = LoadFour(from), r1 = LoadFour(from + stride), r2 = LoadFour(from + 2 * stride),
                r3 = LoadFour(from + 3 * stride);
  const __m128i low01 = _mm_unpacklo_epi32(r0, r1), low23 = _mm_unpacklo_epi32(r2, r3);
  const __m128i high01 = _mm_unpackhi_epi32(r0, r1), high23 = _mm_unpackhi_epi32(r2, r3);
  StoreFour(_mm_unpacklo_epi64(low01, low23), to, step);
  StoreFour(_mm_unpackhi_epi64(low01, low23), to + outerStep, step);
  StoreFour(_mm_unpacklo_epi64(high01, high23), to + 2 * outerStep, step);
  StoreFour(_mm_unpackhi_epi64(high01, high23), to + 3 * outerStep, step);
}

// A unit inside the frame, painted into a buffer and stored turned: pixel
// (x + c, y + r) lands at Orient's place, which moves by the same step in
// the image for each step of c and of r.
bool PaintTurnedUnit(const UnitPlan& plan, platform::PersistentImage& image, int32_t x, int32_t y) {
  uint32_t unit[kMaxUnitSize * kMaxUnitSize];
  if (!PaintUnitRows(plan, unit, plan.width)) return false;
  int32_t x0 = x, y0 = y, xAcross = x + 1, yAcross = y, xDown = x, yDown = y + 1;
  int32_t xLast = x + plan.width - 1, yLast = y + plan.height - 1;
  Orient(x0, y0);
  Orient(xAcross, yAcross);
  Orient(xDown, yDown);
  Orient(xLast, yLast);
  const ptrdiff_t width = image.Width();
  const ptrdiff_t across = (yAcross - y0) * width + (xAcross - x0), down = (yDown - y0) * width + (xDown - x0);
  const int32_t top = std::min(y0, yLast);
  uint32_t* origin = image.RowsForWriting(top, std::max(y0, yLast) + 1) + (y0 - top) * width + x0;
  // Along the image's rows (innerStep 1 or -1): the unit's rows, or, turned
  // a quarter, its columns, four by four pixels at a time (a unit's sides
  // are multiples of 8).
  const bool columnsAlongRows = across != 1 && across != -1;
  const int outer = columnsAlongRows ? plan.width : plan.height, inner = columnsAlongRows ? plan.height : plan.width;
  const ptrdiff_t outerStep = columnsAlongRows ? across : down, innerStep = columnsAlongRows ? down : across;
  for (int o = 0; o < outer; o += 4) {
    for (int i = 0; i < inner; i += 4) {
      uint32_t* to = origin + o * outerStep + i * innerStep;
      if (columnsAlongRows) {
        StoreColumnsOfFour(unit + i * plan.width + o, plan.width, to, outerStep, innerStep);
      } else {
        for (int r = 0; r < 4; ++r) StoreFour(LoadFour(unit + (o + r) * plan.width + i), to + r * outerStep, innerStep);
      }
    }
  }
  return true;
}

// Whether the unit at (x, y), rows x cols of it inside the frame, can be
// painted whole into the image (turned where the orientation says so).
bool WholeUnitFits(const UnitPlan& plan, const platform::PersistentImage& image, int32_t x, int32_t y, int rows,
                   int cols) {
  const bool turned = Orientation >= 5 && Orientation <= 8;
  const bool boxIsFrame = image.Width() == (turned ? ImgHeight : ImgWidth) &&
                          image.Height() == (turned ? ImgWidth : ImgHeight);
  return rows == plan.height && cols == plan.width && x >= 0 && y >= 0 && boxIsFrame;
}

}  // namespace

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

void FillFrameRect(platform::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, platform::COLORREF colour) {
  width = std::min<int32_t>(width, ImgWidth - x);
  height = std::min<int32_t>(height, ImgHeight - y);
  if (width <= 0 || height <= 0) return;
  // A rectangle of the frame lands as a rectangle whatever the orientation.
  int32_t left = x, top = y, right = x + width - 1, bottom = y + height - 1;
  Orient(left, top);
  Orient(right, bottom);
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  platform::PersistentImage* image = platform::ImageOf(dc);
  if (image != nullptr && left >= 0 && top >= 0 && right < image->Width() && bottom < image->Height()) {
    const uint32_t pixel = platform::ToImagePixel(colour);
    uint32_t* row = image->RowsForWriting(top, bottom + 1) + left;
    for (int32_t r = top; r <= bottom; ++r, row += image->Width()) std::fill(row, row + (right - left + 1), pixel);
    return;
  }
  for (int32_t r = top; r <= bottom; ++r)
    for (int32_t c = left; c <= right; ++c) platform::SetPixel(dc, c, r, colour);
}

namespace {

// Where each component's blocks in UnitBlocks are flat at one level, the
// samples of every pixel of the unit, by colour role.
bool SharedLevels(const UnitPlan& plan, int16_t (&s)[kMaxComponents]) {
  for (int role = 0; role < ComponentsOf(plan.model); ++role) {
    const UnitPart& part = plan.parts[plan.byRole[role]];
    s[role] = UnitBlocks[part.firstBlock].s[0][0];
    for (int b = 1; b < part.h * part.v; ++b) {
      if (UnitBlocks[part.firstBlock + b].s[0][0] != s[role]) return false;
    }
  }
  return true;
}

}  // namespace

void PaintUnit(const UnitPlan& plan, platform::HDC dc, int32_t x, int32_t y, bool flat) {
  int16_t levels[kMaxComponents] = {};
  if (flat && SharedLevels(plan, levels)) {
    return FillFrameRect(dc, x, y, plan.width, plan.height, ColourOfSamples(plan.model, levels));
  }
  const int rows = std::min<int32_t>(plan.height, ImgHeight - y);
  const int cols = std::min<int32_t>(plan.width, ImgWidth - x);
  platform::PersistentImage* image = platform::ImageOf(dc);
  if (image != nullptr && WholeUnitFits(plan, *image, x, y, rows, cols)) {
    if (Orientation != 1 && PaintTurnedUnit(plan, *image, x, y)) return;
    if (Orientation == 1 && PaintUnitRows(plan, image->RowsForWriting(y, y + rows) + x, image->Width())) return;
  }
  switch (plan.model) {
    case ColourModel::Grey: return PaintPixels<ColourModel::Grey>(plan, dc, x, y, rows, cols);
    case ColourModel::YCbCr: return PaintPixels<ColourModel::YCbCr>(plan, dc, x, y, rows, cols);
    case ColourModel::RGB: return PaintPixels<ColourModel::RGB>(plan, dc, x, y, rows, cols);
    case ColourModel::CMYK: return PaintPixels<ColourModel::CMYK>(plan, dc, x, y, rows, cols);
    case ColourModel::YCCK: return PaintPixels<ColourModel::YCCK>(plan, dc, x, y, rows, cols);
  }
}

void EndBand(platform::PictureBox& Target, platform::HDC& TargetDC) {
  Target.Refresh();
  TargetDC = Target.hdc();
  platform::DoEvents();
}

void YCbCrToRGB(int16_t Y, int16_t Cb, int16_t Cr, int16_t& red, int16_t& green, int16_t& blue) {
  const double cr7 = Mul16(7, Cr);
  const double cb7 = Mul16(7, Cb);
  const double cr18 = Mul16(18, Cr);
  const double cb40 = Mul16(40, Cb);
  red = RoundTo16(cr7 / 5 + Y);
  green = RoundTo16((Y - cb7 / 20) - cr18 / 25);
  blue = RoundTo16(cb40 / 23 + Y);
  red = std::clamp<int16_t>(red, 0, 255);
  green = std::clamp<int16_t>(green, 0, 255);
  blue = std::clamp<int16_t>(blue, 0, 255);
}

}  // namespace modJPG
