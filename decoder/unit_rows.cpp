// Units painted row by row into the image, eight pixels to a vector.
//
// YCbCrToRGB rounds, in doubles, (7 Cr) / 5 + Y, (Y - (7 Cb) / 20) -
// (18 Cr) / 25 and (40 Cb) / 23 + Y, the products wrapped to 16 bits. With
// A = 7 Cb, B = 18 Cr those are exactly Y + (7 Cr) / 5, Y - (5 A + 4 B) / 100
// and Y + (40 Cb) / 23: their fractions are fifths, hundredths and 23rds, and
// the doubles lie within 1e-11 of them. A fifth or a 23rd is never a half, so
// red and blue are Y plus the nearest integer to their quotient, and so is
// green unless 5 A + 4 B leaves 50 over 100: then the exact value is a tie and
// the doubles decide, so such a pixel goes through YCbCrToRGB itself. The
// offsets depend on the chroma samples only and are found once per sample.
// The quotients are taken in floats: a float is within 4e-4 of each, and the
// nearest integer is at least 0.01 away from a half.
#include "decoder/unit_rows.h"

#include <cstring>

// The vector helpers are this file's own: how their arguments travel
// between calls never crosses it.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace modJPG {
namespace {

using I16x4 = int16_t __attribute__((vector_size(8)));
using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using I32x8 = int32_t __attribute__((vector_size(32)));
using U32x8 = uint32_t __attribute__((vector_size(32)));
using F32x8 = float __attribute__((vector_size(32)));

template <typename V, typename T>
V LoadVector(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V, typename T>
void StoreVector(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// 16-bit products that wrap, as Mul16 does: done unsigned.
I16x8 Times(I16x8 v, uint16_t factor) {
  return __builtin_convertvector(__builtin_convertvector(v, U16x8) * factor, I16x8);
}

// The nearest integer for |v| < 2^22 (the sum rounds to a whole float).
I32x8 Nearest(F32x8 v) {
  constexpr float kShift = 12582912.0f;  // 1.5 x 2^23
  return __builtin_convertvector((v + kShift) - kShift, I32x8);
}

template <typename V>
V Clamp(V v, int16_t low, int16_t high) {
  const V below = v < low, above = v > high;
  return (v & ~below & ~above) | (low & below) | (high & above);
}

}  // namespace

void ChromaOffsets(const int16_t* cb, const int16_t* cr, int16_t* red, int16_t* green, int16_t* blue, uint8_t* tie) {
  const I16x8 cbs = LoadVector<I16x8>(cb), crs = LoadVector<I16x8>(cr);
  const I32x8 a = __builtin_convertvector(Times(cbs, 7), I32x8);
  const I32x8 b = __builtin_convertvector(Times(crs, 18), I32x8);
  const I32x8 r7 = __builtin_convertvector(Times(crs, 7), I32x8);
  const I32x8 c40 = __builtin_convertvector(Times(cbs, 40), I32x8);
  const I32x8 n = a * 5 + b * 4;  // |n| < 2^19
  StoreVector(red, __builtin_convertvector(Nearest(__builtin_convertvector(r7, F32x8) * (1.0f / 5)), I16x8));
  StoreVector(blue, __builtin_convertvector(Nearest(__builtin_convertvector(c40, F32x8) * (1.0f / 23)), I16x8));
  StoreVector(green, __builtin_convertvector(Nearest(__builtin_convertvector(n, F32x8) * -0.01f), I16x8));
  // A tie: n - 50 is a whole multiple of 100.
  const I32x8 beyond = n - 50;
  const I32x8 hundreds = Nearest(__builtin_convertvector(beyond, F32x8) * 0.01f);
  const I32x8 ties = hundreds * 100 == beyond;
  for (int i = 0; i < 8; ++i) tie[i] = static_cast<uint8_t>(ties[i] & 1);
}

namespace {

// Where the sample of one component for unit pixel (r, c) lies behind its
// first: see UnitPart.
int SampleIndex(const UnitPart& part, int r, int c) { return part.rowOffset[r] + part.colOffset[c]; }

// Eight pixels of 0xFFRRGGBB.
void StorePixels(uint32_t* out, I16x8 red, I16x8 green, I16x8 blue) {
  const U32x8 r = __builtin_convertvector(Clamp(red, 0, 255), U32x8);
  const U32x8 g = __builtin_convertvector(Clamp(green, 0, 255), U32x8);
  const U32x8 b = __builtin_convertvector(Clamp(blue, 0, 255), U32x8);
  StoreVector(out, 0xFF000000u | r << 16 | g << 8 | b);
}

void PaintGreyRows(const UnitPlan& plan, const UnitPart& part, uint32_t* rows, int32_t stride) {
  const int16_t* first = &UnitBlocks[part.firstBlock].s[0][0];
  for (int r = 0; r < plan.height; ++r) {
    for (int c = 0; c < plan.width; c += 8) {
      const I16x8 level = Clamp(LoadVector<I16x8>(first + SampleIndex(part, r, c)), 0, 255);
      StorePixels(rows + static_cast<ptrdiff_t>(r) * stride + c, level, level, level);
    }
  }
}

// The chroma parts' samples as the offsets of ChromaOffsets, in the same
// order; a unit of this path has at most four chroma blocks.
constexpr int kMaxChromaSamples = 4 * 64;
struct UnitOffsets {
  int16_t red[kMaxChromaSamples], green[kMaxChromaSamples], blue[kMaxChromaSamples];
  uint8_t tie[kMaxChromaSamples];
};

// Luminance at one sample per pixel; both chroma parts alike, each sample
// covering 1 or 2 pixels across and down, at most four blocks.
bool RowsLayout(const UnitPart& y, const UnitPart& cb, const UnitPart& cr) {
  const bool sameChroma = cb.h == cr.h && cb.v == cr.v && cb.sx == cr.sx && cb.sy == cr.sy;
  return y.sx == 1 && y.sy == 1 && sameChroma && cb.sx <= 2 && cb.sy <= 2 && cb.h * cb.v * 64 <= kMaxChromaSamples;
}

// The offsets of eight pixels: eight samples, or four each covering two.
I16x8 Spread(const int16_t* offsets, int sx) {
  if (sx == 1) return LoadVector<I16x8>(offsets);
  const I16x4 four = LoadVector<I16x4>(offsets);
  return __builtin_shufflevector(four, four, 0, 0, 1, 1, 2, 2, 3, 3);
}

bool AnyTie(const uint8_t* tie, int sx) {
  uint64_t ties = 0;
  std::memcpy(&ties, tie, sx == 1 ? 8 : 4);
  return ties != 0;
}

// Pixels whose chroma samples make green a tie, through YCbCrToRGB.
void MendTies(uint32_t* out, const int16_t* luma, const int16_t* cb, const int16_t* cr, const uint8_t* tie, int sx) {
  for (int c = 0; c < 8; ++c) {
    const int s = c / sx;
    if (tie[s] == 0) continue;
    int16_t red = 0, green = 0, blue = 0;
    YCbCrToRGB(luma[c], cb[s], cr[s], red, green, blue);
    out[c] = 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
             static_cast<uint32_t>(blue);
  }
}

void PaintColourRows(const UnitPlan& plan, const UnitPart& yPart, const UnitPart& cPart, const UnitPart& crPart,
                     uint32_t* rows, int32_t stride) {
  const int16_t* luma = &UnitBlocks[yPart.firstBlock].s[0][0];
  const int16_t* cb = &UnitBlocks[cPart.firstBlock].s[0][0];
  const int16_t* cr = &UnitBlocks[crPart.firstBlock].s[0][0];
  UnitOffsets offsets;
  const int samples = cPart.h * cPart.v * 64;
  for (int i = 0; i < samples; i += 8) {
    ChromaOffsets(cb + i, cr + i, offsets.red + i, offsets.green + i, offsets.blue + i, offsets.tie + i);
  }
  // Luminance never lets a sum pass 16 bits: beyond +-8192 every offset
  // leaves the colour clamped the same way.
  for (int r = 0; r < plan.height; ++r) {
    uint32_t* out = rows + static_cast<ptrdiff_t>(r) * stride;
    for (int c = 0; c < plan.width; c += 8) {
      const int16_t* y = luma + SampleIndex(yPart, r, c);
      const I16x8 level = Clamp(LoadVector<I16x8>(y), -8192, 8191);
      const int at = SampleIndex(cPart, r, c);
      const I16x8 red = Spread(offsets.red + at, cPart.sx), green = Spread(offsets.green + at, cPart.sx),
                  blue = Spread(offsets.blue + at, cPart.sx);
      StorePixels(out + c, level + red, level + green, level + blue);
      if (AnyTie(offsets.tie + at, cPart.sx)) MendTies(out + c, y, cb + at, cr + at, offsets.tie + at, cPart.sx);
    }
  }
}

}  // namespace

bool PaintUnitRows(const UnitPlan& plan, platform::PersistentImage& image, int32_t x, int32_t y) {
  const int32_t stride = image.Width();
  uint32_t* rows = image.Pixels() + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x);
  if (plan.model == ColourModel::Grey && plan.parts[plan.byRole[0]].sx == 1 && plan.parts[plan.byRole[0]].sy == 1) {
    PaintGreyRows(plan, plan.parts[plan.byRole[0]], rows, stride);
    return true;
  }
  if (plan.model != ColourModel::YCbCr) return false;
  const UnitPart &luma = plan.parts[plan.byRole[0]], &cb = plan.parts[plan.byRole[1]],
                 &cr = plan.parts[plan.byRole[2]];
  if (!RowsLayout(luma, cb, cr)) return false;
  PaintColourRows(plan, luma, cb, cr, rows, stride);
  return true;
}

}  // namespace modJPG
