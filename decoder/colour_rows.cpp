// Units painted row by row into the image, eight pixels to a vector, or
// two rows of eight where the processor has AVX2.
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
// Where all eight chroma samples lie within +-300 (what valid data gives)
// the quotients are taken in 16-bit integers, exactly; otherwise in floats:
// a float is within 4e-4 of each, and the nearest integer is at least 0.01
// away from a half.
#include "decoder/colour_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "decoder/colour.h"
#include "decoder/for_tests.h"
#include "decoder/numeric.h"
#include "decoder/wide_vectors.h"

// The vector helpers are this file's own and always inlined, so that the
// AVX2 build of PaintUnitRows holds them all in AVX2: how their arguments
// would travel between calls never matters.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif
#define TESSALY_INLINE [[gnu::always_inline]] inline

namespace modJPG {
namespace {

using I16x8 = int16_t __attribute__((vector_size(16)));
using U16x8 = uint16_t __attribute__((vector_size(16)));
using U16x16 = uint16_t __attribute__((vector_size(32)));
using I32x8 = int32_t __attribute__((vector_size(32)));
using F32x8 = float __attribute__((vector_size(32)));

template <typename V, typename T>
TESSALY_INLINE V LoadVector(const T* p) {
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename V, typename T>
TESSALY_INLINE void StoreVector(T* p, V v) {
  std::memcpy(p, &v, sizeof v);
}

// 16-bit products that wrap, as Mul16 does: done unsigned.
TESSALY_INLINE I16x8 Times(I16x8 v, uint16_t factor) {
  return __builtin_convertvector(__builtin_convertvector(v, U16x8) * factor, I16x8);
}

// The nearest integer for |v| < 2^22 (the sum rounds to a whole float).
TESSALY_INLINE I32x8 Nearest(F32x8 v) {
  constexpr float kShift = 12582912.0f;  // 1.5 x 2^23
  return __builtin_convertvector((v + kShift) - kShift, I32x8);
}

// Eight pixels' red, green and blue offsets, and where green is a tie (-1).
struct EightOffsets {
  __m128i red, green, blue, tie;

  TESSALY_INLINE void Store(int16_t* reds, int16_t* greens, int16_t* blues, int16_t* ties) const {
    StoreVector(reds, red);
    StoreVector(greens, green);
    StoreVector(blues, blue);
    StoreVector(ties, tie);
  }
};

TESSALY_INLINE EightOffsets FloatOffsetsOfEight(I16x8 cbs, I16x8 crs) {
  const I32x8 a = __builtin_convertvector(Times(cbs, 7), I32x8);
  const I32x8 b = __builtin_convertvector(Times(crs, 18), I32x8);
  const I32x8 r7 = __builtin_convertvector(Times(crs, 7), I32x8);
  const I32x8 c40 = __builtin_convertvector(Times(cbs, 40), I32x8);
  const I16x8 red = __builtin_convertvector(Nearest(__builtin_convertvector(r7, F32x8) * (1.0f / 5)), I16x8);
  const I16x8 blue = __builtin_convertvector(Nearest(__builtin_convertvector(c40, F32x8) * (1.0f / 23)), I16x8);
  // -(5 A + 4 B) / 100 as a float; a tie lies 0.5 from its nearest integer,
  // any other value at most 0.49.
  const F32x8 quotient = __builtin_convertvector(a * 5 + b * 4, F32x8) * -0.01f;
  const I32x8 nearest = Nearest(quotient);
  const F32x8 off = quotient - __builtin_convertvector(nearest, F32x8);
  const I16x8 green = __builtin_convertvector(nearest, I16x8);
  const I16x8 tie = __builtin_convertvector(off > 0.495f || off < -0.495f, I16x8);
  return {(__m128i)red, (__m128i)green, (__m128i)blue, (__m128i)tie};
}

// Chroma within +-300: no product wraps, and each quotient is a floor
// division of a non-negative 16-bit number (the dividend moved up by a
// multiple of the divisor), done as a high product. red = floor((7 Cr + 2)
// / 5), blue = floor((40 Cb + 11) / 23), green = floor((50 - n) / 100) with
// n = 5 A + 4 B = 35 Cb + 72 Cr, a tie where it divides evenly. The factors
// are exact over these ranges (a test runs every pair).
constexpr int16_t kIntegerChroma = 300;
// Each dividend moved up by a multiple of its divisor, its high-product
// factor, and the quotient of the move, taken back.
constexpr int16_t kRedMoved = 2 + 5 * 421, kByFive = 13108, kRedBack = 421;
constexpr int16_t kBlueMoved = 11 + 23 * 522, kByTwentyThree = static_cast<int16_t>(45591), kBlueBack = 522;
constexpr int16_t kGreenMoved = 50 + 100 * 322, kByTwentyFive = 20972, kGreenBack = 322;

// The integer path's constants, in vectors of 8 or 16 lanes (U). Folded,
// the compiler builds them anew for every eight samples and turns the
// products into shifts and adds, which run on more ports than products: what
// suits the subsampled layouts, whose offsets are worked out all at once.
// Held (read from a table at each use, hidden from folding), they suit one
// chroma sample per pixel, where offsets and pixels alternate: built in
// registers at every unit instead, they cost a 4:4:4 unit more than its
// offsets do.
template <typename U>
struct IntegerFactors {
  U seven, forty, thirtyFive, seventyTwo, hundred;
  U redMoved, blueMoved, greenMoved;      // added to the dividends
  U byFive, byTwentyThree, byTwentyFive;  // high-product factors
  U redBack, blueBack, greenBack;         // the moves taken back

  // Each factor in every lane (built in place: no 256-bit vector is
  // returned from code without AVX).
  TESSALY_INLINE static IntegerFactors Folded() {
    using W = uint16_t;
    return {U{} + W(7),
            U{} + W(40),
            U{} + W(35),
            U{} + W(72),
            U{} + W(100),
            U{} + W(kRedMoved),
            U{} + W(kBlueMoved),
            U{} + W(kGreenMoved),
            U{} + W(kByFive),
            U{} + W(kByTwentyThree),
            U{} + W(kByTwentyFive),
            U{} + W(kRedBack),
            U{} + W(kBlueBack),
            U{} + W(kGreenBack)};
  }
  TESSALY_INLINE static const IntegerFactors& Held() {
    const IntegerFactors* held = &kHeld;
    asm("" : "+r"(held));
    return *held;
  }

 private:
  static const IntegerFactors kHeld;
};
template <typename U>
const IntegerFactors<U> IntegerFactors<U>::kHeld = IntegerFactors<U>::Folded();
using EightFactors = IntegerFactors<U16x8>;
using SixteenFactors = IntegerFactors<U16x16>;

// The high halves of the 16 x 16-bit products. The vectors go by
// reference, and the wide one is not always inlined: IntegerOffsets is, for
// both widths, so its own body holds the call, which is inlined once
// IntegerOffsets lands in an AVX2 function (no 256-bit vector crosses a
// call between code with AVX and code without).
TESSALY_INLINE void HighProducts(const U16x8& a, const U16x8& b, U16x8& high) {
  high = reinterpret_cast<U16x8>(_mm_mulhi_epu16(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b)));
}
[[gnu::target("avx2")]] inline void HighProducts(const U16x16& a, const U16x16& b, U16x16& high) {
  high = reinterpret_cast<U16x16>(_mm256_mulhi_epu16(reinterpret_cast<__m256i>(a), reinterpret_cast<__m256i>(b)));
}

// The offsets of the integer path, lane by lane, as Offsets (EightOffsets
// or SixteenOffsets) holds them.
template <typename U, typename Offsets>
TESSALY_INLINE void IntegerOffsets(const IntegerFactors<U>& f, const U& cbs, const U& crs, Offsets& out) {
  using V = decltype(Offsets::red);
  U red, blue, hundreds;
  // floor(d / 5) for d < 16384; floor(d / 23) for d < 61600, by 2^20 / 23.
  HighProducts(crs * f.seven + f.redMoved, f.byFive, red);
  HighProducts(cbs * f.forty + f.blueMoved, f.byTwentyThree, blue);
  // floor(d / 100) as floor((d / 4) / 25), by 2^19 / 25; d is 150..64350.
  const U moved = f.greenMoved - (cbs * f.thirtyFive + crs * f.seventyTwo);
  HighProducts(moved >> 2, f.byTwentyFive, hundreds);
  hundreds >>= 3;
  out.red = reinterpret_cast<V>(red - f.redBack);
  out.green = reinterpret_cast<V>(hundreds - f.greenBack);
  out.blue = reinterpret_cast<V>((blue >> 4) - f.blueBack);
  out.tie = reinterpret_cast<V>(moved - hundreds * f.hundred == 0);
}

TESSALY_INLINE EightOffsets OffsetsOfEight(const EightFactors& f, const int16_t* cb, const int16_t* cr) {
  const __m128i cbs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb));
  const __m128i crs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr));
  const __m128i high = _mm_max_epi16(cbs, crs), low = _mm_min_epi16(cbs, crs);
  const __m128i outside = _mm_or_si128(_mm_cmpgt_epi16(high, _mm_set1_epi16(kIntegerChroma)),
                                       _mm_cmplt_epi16(low, _mm_set1_epi16(-kIntegerChroma)));
  if (_mm_movemask_epi8(outside) == 0) {
    const U16x8 cbWords = reinterpret_cast<U16x8>(cbs), crWords = reinterpret_cast<U16x8>(crs);
    EightOffsets offsets;
    IntegerOffsets(f, cbWords, crWords, offsets);
    return offsets;
  }
  return FloatOffsetsOfEight(LoadVector<I16x8>(cb), LoadVector<I16x8>(cr));
}

// Where the sample of one component for unit pixel (r, c) lies behind its
// first: see UnitPart.
TESSALY_INLINE int SampleIndex(const UnitPart& part, int r, int c) { return part.rowOffset[r] + part.colOffset[c]; }

// Eight pixels of 0xFFRRGGBB from 16-bit levels, each clamped to 0..255 by
// the saturating pack: bytes B, G, R, 0xFF in memory.
TESSALY_INLINE void StorePixels(uint32_t* out, __m128i red, __m128i green, __m128i blue) {
  const __m128i r = _mm_packus_epi16(red, red), g = _mm_packus_epi16(green, green), b = _mm_packus_epi16(blue, blue);
  const __m128i blueGreen = _mm_unpacklo_epi8(b, g);
  const __m128i redOpaque = _mm_unpacklo_epi8(r, _mm_set1_epi8(-1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redOpaque));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(blueGreen, redOpaque));
}

TESSALY_INLINE __m128i LoadEight(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// Red, green and blue levels at one sample per pixel each: an RGB frame's
// parts, or a grey one's part three times over.
TESSALY_INLINE void PaintLevelRows(const UnitPlan& plan, const UnitPart& red, const UnitPart& green,
                                   const UnitPart& blue, const Block* blocks, uint32_t* rows, int32_t stride) {
  const int16_t *reds = &blocks[red.firstBlock].s[0][0], *greens = &blocks[green.firstBlock].s[0][0],
                *blues = &blocks[blue.firstBlock].s[0][0];
  for (int r = 0; r < plan.height; ++r) {
    for (int c = 0; c < plan.width; c += 8) {
      StorePixels(rows + static_cast<ptrdiff_t>(r) * stride + c, LoadEight(reds + SampleIndex(red, r, c)),
                  LoadEight(greens + SampleIndex(green, r, c)), LoadEight(blues + SampleIndex(blue, r, c)));
    }
  }
}

bool OneSamplePerPixel(const UnitPart& part) { return part.sx == 1 && part.sy == 1; }

// The chroma parts' samples as the offsets of OffsetsOfEight, in the same
// order; a unit of this path has at most four chroma blocks.
constexpr int kMaxChromaSamples = 4 * 64;
struct UnitOffsets {
  int16_t red[kMaxChromaSamples], green[kMaxChromaSamples], blue[kMaxChromaSamples], tie[kMaxChromaSamples];
};

// Luminance at one sample per pixel; both chroma parts alike, each sample
// covering 1, 2 or 4 pixels across (4:1:1) and 1 to 4 down, at most four
// blocks.
bool RowsLayout(const UnitPart& y, const UnitPart& cb, const UnitPart& cr) {
  const bool sameChroma = cb.h == cr.h && cb.v == cr.v && cb.sx == cr.sx && cb.sy == cr.sy;
  const bool across = cb.sx == 1 || cb.sx == 2 || cb.sx == 4;
  return y.sx == 1 && y.sy == 1 && sameChroma && across && cb.sy <= 4 && cb.h * cb.v * 64 <= kMaxChromaSamples;
}

// The values of eight pixels: eight samples, four each covering two, or
// two each covering four.
TESSALY_INLINE __m128i Spread(const int16_t* values, int sx) {
  if (sx == 1) return LoadEight(values);
  if (sx == 2) {
    const __m128i four = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values));
    return _mm_unpacklo_epi16(four, four);
  }
  int32_t twoSamples = 0;
  std::memcpy(&twoSamples, values, sizeof twoSamples);
  const __m128i pairs = _mm_unpacklo_epi16(_mm_cvtsi32_si128(twoSamples), _mm_cvtsi32_si128(twoSamples));
  return _mm_unpacklo_epi32(pairs, pairs);
}

// The pixels of the lanes set in ties (bit c for pixel c), whose chroma
// samples make green a tie, get YCbCrToRGB's green.
void MendTies(uint32_t* out, const int16_t* luma, const int16_t* cb, const int16_t* cr, unsigned ties, int sx) {
  for (; ties != 0; ties &= ties - 1) {
    const int c = __builtin_ctz(ties);
    const int s = c / sx;
    out[c] = (out[c] & 0xFFFF00FFu) | static_cast<uint32_t>(TieGreen(luma[c], cb[s], cr[s])) << 8;
  }
}

// Where a unit's samples lie, from its parts' offset tables: any layout of
// this path.
struct AnyLayout {
  const UnitPart& luma;
  const UnitPart& chroma;
  int Width() const { return 8 * luma.h; }
  int Height() const { return 8 * luma.v; }
  int Sx() const { return chroma.sx; }
  int LumaIndex(int r, int c) const { return SampleIndex(luma, r, c); }
  int ChromaIndex(int r, int c) const { return SampleIndex(chroma, r, c); }
  int ChromaSamples() const { return chroma.h * chroma.v * 64; }
};

// The common layouts, worked out when compiled: one block of each chroma
// component, each sample covering kSx x kSy pixels, and kSx x kSy luminance
// blocks.
template <int kSx, int kSy>
struct OneChromaBlock {
  static int Width() { return 8 * kSx; }
  static int Height() { return 8 * kSy; }
  static int Sx() { return kSx; }
  static int LumaIndex(int r, int c) { return ((r >> 3) * kSx + (c >> 3)) * 64 + (r & 7) * 8 + (c & 7); }
  static int ChromaIndex(int r, int c) { return (r / kSy) * 8 + c / kSx; }
  static int ChromaSamples() { return 64; }
};

// Y plus each offset, saturating (past 16 bits the colour is clamped the
// same way); the pixels whose green is a tie get YCbCrToRGB's. cb and cr
// point at the chroma samples of the first pixel, each covering sx pixels.
TESSALY_INLINE void PaintEight(uint32_t* out, const int16_t* y, __m128i red, __m128i green, __m128i blue, __m128i ties,
                               const int16_t* cb, const int16_t* cr, int sx) {
  const __m128i level = LoadEight(y);
  StorePixels(out, _mm_adds_epi16(level, red), _mm_adds_epi16(level, green), _mm_adds_epi16(level, blue));
  if (_mm_movemask_epi8(ties) != 0) {
    const unsigned lanes = static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(ties, _mm_setzero_si128())));
    MendTies(out, y, cb, cr, lanes, sx);
  }
}

// One chroma sample per pixel, both in one block's order: each row's offsets
// are used once, so they stay in registers.
TESSALY_INLINE void PaintFullChromaRows(const int16_t* luma, const int16_t* cb, const int16_t* cr, uint32_t* rows,
                                        int32_t stride) {
  const EightFactors& factors = EightFactors::Held();
  for (int r = 0; r < 8; ++r) {
    const EightOffsets o = OffsetsOfEight(factors, cb + 8 * r, cr + 8 * r);
    PaintEight(rows + static_cast<ptrdiff_t>(r) * stride, luma + 8 * r, o.red, o.green, o.blue, o.tie, cb + 8 * r,
               cr + 8 * r, 1);
  }
}

template <typename Layout>
TESSALY_INLINE void PaintColourRows(const Layout& layout, const UnitPart& yPart, const UnitPart& cPart,
                                    const UnitPart& crPart, const Block* blocks, uint32_t* rows, int32_t stride) {
  const int16_t* luma = &blocks[yPart.firstBlock].s[0][0];
  const int16_t* cb = &blocks[cPart.firstBlock].s[0][0];
  const int16_t* cr = &blocks[crPart.firstBlock].s[0][0];
  UnitOffsets offsets;
  const EightFactors factors = EightFactors::Folded();
  for (int i = 0; i < layout.ChromaSamples(); i += 8) {
    OffsetsOfEight(factors, cb + i, cr + i).Store(offsets.red + i, offsets.green + i, offsets.blue + i, offsets.tie + i);
  }
  const int sx = layout.Sx();
  for (int r = 0; r < layout.Height(); ++r) {
    uint32_t* out = rows + static_cast<ptrdiff_t>(r) * stride;
    for (int c = 0; c < layout.Width(); c += 8) {
      const int at = layout.ChromaIndex(r, c);
      PaintEight(out + c, luma + layout.LumaIndex(r, c), Spread(offsets.red + at, sx), Spread(offsets.green + at, sx),
                 Spread(offsets.blue + at, sx), Spread(offsets.tie + at, sx), cb + at, cr + at, sx);
    }
  }
}

// The wide path, where the processor has AVX2: two rows of eight pixels at
// once, the upper in the vectors' low half (lane 0), each half worked out as
// the eight-pixel path works out its eight.
#define TESSALY_WIDE [[gnu::always_inline, gnu::target("avx2")]] inline

// Offsets of sixteen pixels, as EightOffsets.
struct SixteenOffsets {
  __m256i red, green, blue, tie;

  TESSALY_WIDE void Store(int16_t* reds, int16_t* greens, int16_t* blues, int16_t* ties) const {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(reds), red);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(greens), green);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(blues), blue);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(ties), tie);
  }
};

TESSALY_WIDE __m256i Pair(__m128i low, __m128i high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
}

TESSALY_WIDE __m256i Sixteen(int16_t value) { return _mm256_set1_epi16(value); }

TESSALY_WIDE SixteenOffsets OffsetsOfSixteen(const SixteenFactors& f, const int16_t* cb, const int16_t* cr) {
  const __m256i cbs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cb));
  const __m256i crs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(cr));
  const __m256i high = _mm256_max_epi16(cbs, crs), low = _mm256_min_epi16(cbs, crs);
  const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi16(high, Sixteen(kIntegerChroma)),
                                          _mm256_cmpgt_epi16(Sixteen(-kIntegerChroma), low));
  if (_mm256_movemask_epi8(outside) == 0) {
    const U16x16 cbWords = reinterpret_cast<U16x16>(cbs), crWords = reinterpret_cast<U16x16>(crs);
    SixteenOffsets offsets;
    IntegerOffsets(f, cbWords, crWords, offsets);
    return offsets;
  }
  const EightOffsets first = FloatOffsetsOfEight(LoadVector<I16x8>(cb), LoadVector<I16x8>(cr));
  const EightOffsets second = FloatOffsetsOfEight(LoadVector<I16x8>(cb + 8), LoadVector<I16x8>(cr + 8));
  return {Pair(first.red, second.red), Pair(first.green, second.green), Pair(first.blue, second.blue),
          Pair(first.tie, second.tie)};
}

// StorePixels for two rows: lane 0 into upper, lane 1 into lower.
TESSALY_WIDE void StorePixelRows(uint32_t* upper, uint32_t* lower, __m256i red, __m256i green, __m256i blue) {
  const __m256i r = _mm256_packus_epi16(red, red), g = _mm256_packus_epi16(green, green);
  const __m256i b = _mm256_packus_epi16(blue, blue);
  const __m256i blueGreen = _mm256_unpacklo_epi8(b, g);
  const __m256i redOpaque = _mm256_unpacklo_epi8(r, _mm256_set1_epi8(-1));
  const __m256i left = _mm256_unpacklo_epi16(blueGreen, redOpaque), right = _mm256_unpackhi_epi16(blueGreen, redOpaque);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper), _mm256_permute2x128_si256(left, right, 0x20));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower), _mm256_permute2x128_si256(left, right, 0x31));
}

// PaintEight for two rows, upper and lower, whose luminance samples stand
// one after the other from luma (two rows of a block); their chroma samples
// start at cb + upperAt and cb + lowerAt.
TESSALY_WIDE void PaintSixteen(uint32_t* upper, uint32_t* lower, const int16_t* luma, __m256i red, __m256i green,
                               __m256i blue, __m256i ties, const int16_t* cb, const int16_t* cr, int upperAt,
                               int lowerAt, int sx) {
  const __m256i level = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
  StorePixelRows(upper, lower, _mm256_adds_epi16(level, red), _mm256_adds_epi16(level, green),
                 _mm256_adds_epi16(level, blue));
  if (_mm256_movemask_epi8(ties) != 0) {
    // Bits 0 to 7 for the upper row's pixels, 16 to 23 for the lower's.
    const auto lanes = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_packs_epi16(ties, _mm256_setzero_si256())));
    MendTies(upper, luma, cb + upperAt, cr + upperAt, lanes & 0xFFu, sx);
    MendTies(lower, luma + 8, cb + lowerAt, cr + lowerAt, lanes >> 16 & 0xFFu, sx);
  }
}

// The values of two rows of eight pixels from a unit's offsets, at upperAt
// and lowerAt: each sample covering kSx pixels across and kSy rows down.
template <int kSx, int kSy>
TESSALY_WIDE __m256i SpreadRows(const int16_t* values, int upperAt, int lowerAt) {
  if constexpr (kSx == 1) {
    const __m128i upper = LoadEight(values + upperAt);
    if constexpr (kSy > 1) return _mm256_broadcastsi128_si256(upper);  // both rows take the same samples
    return Pair(upper, LoadEight(values + lowerAt));
  } else {
    static_assert(kSx == 2);
    const auto four = [values](int at) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(values + at)); };
    const __m256i samples = kSy > 1 ? _mm256_broadcastq_epi64(four(upperAt)) : Pair(four(upperAt), four(lowerAt));
    return _mm256_unpacklo_epi16(samples, samples);
  }
}

// PaintColourRows for OneChromaBlock<kSx, kSy>, two rows at a time.
template <int kSx, int kSy>
[[gnu::target("avx2")]] void PaintOneChromaBlockWide(const int16_t* luma, const int16_t* cb, const int16_t* cr,
                                                     uint32_t* rows, int32_t stride) {
  using Layout = OneChromaBlock<kSx, kSy>;
  UnitOffsets offsets;
  for (int i = 0; i < Layout::ChromaSamples(); i += 16) {
    OffsetsOfSixteen(SixteenFactors::Folded(), cb + i, cr + i)
        .Store(offsets.red + i, offsets.green + i, offsets.blue + i, offsets.tie + i);
  }
  for (int r = 0; r < Layout::Height(); r += 2) {
    uint32_t* out = rows + static_cast<ptrdiff_t>(r) * stride;
    for (int c = 0; c < Layout::Width(); c += 8) {
      const int upperAt = Layout::ChromaIndex(r, c), lowerAt = Layout::ChromaIndex(r + 1, c);
      PaintSixteen(out + c, out + stride + c, luma + Layout::LumaIndex(r, c),
                   SpreadRows<kSx, kSy>(offsets.red, upperAt, lowerAt),
                   SpreadRows<kSx, kSy>(offsets.green, upperAt, lowerAt),
                   SpreadRows<kSx, kSy>(offsets.blue, upperAt, lowerAt),
                   SpreadRows<kSx, kSy>(offsets.tie, upperAt, lowerAt), cb, cr, upperAt, lowerAt, kSx);
    }
  }
}

// PaintFullChromaRows, two rows at a time.
[[gnu::target("avx2")]] void PaintFullChromaRowsWide(const int16_t* luma, const int16_t* cb, const int16_t* cr,
                                                     uint32_t* rows, int32_t stride) {
  const SixteenFactors& factors = SixteenFactors::Held();
  for (int r = 0; r < 8; r += 2) {
    const SixteenOffsets o = OffsetsOfSixteen(factors, cb + 8 * r, cr + 8 * r);
    uint32_t* out = rows + static_cast<ptrdiff_t>(r) * stride;
    PaintSixteen(out, out + stride, luma + 8 * r, o.red, o.green, o.blue, o.tie, cb, cr, 8 * r, 8 * r + 8, 1);
  }
}

// The samples of pixels (r, c) to (r, c + 7) and of the row below.
TESSALY_WIDE __m256i SamplesOfRows(const int16_t* samples, const UnitPart& part, int r, int c) {
  return Pair(LoadEight(samples + SampleIndex(part, r, c)), LoadEight(samples + SampleIndex(part, r + 1, c)));
}

// PaintLevelRows, two rows at a time (units are an even number of rows high).
[[gnu::target("avx2")]] void PaintLevelRowsWide(const UnitPlan& plan, const UnitPart& red, const UnitPart& green,
                                                const UnitPart& blue, const Block* blocks, uint32_t* rows,
                                                int32_t stride) {
  if (&red == &green && &green == &blue && plan.width == 8 && plan.height == 8) {
    // Grey units of one block: two rows are sixteen samples in a row.
    const int16_t* levels = &blocks[red.firstBlock].s[0][0];
    for (int r = 0; r < 8; r += 2) {
      const __m256i two = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(levels + 8 * r));
      StorePixelRows(rows + static_cast<ptrdiff_t>(r) * stride, rows + static_cast<ptrdiff_t>(r + 1) * stride, two,
                     two, two);
    }
    return;
  }
  const int16_t *reds = &blocks[red.firstBlock].s[0][0], *greens = &blocks[green.firstBlock].s[0][0],
                *blues = &blocks[blue.firstBlock].s[0][0];
  for (int r = 0; r < plan.height; r += 2) {
    uint32_t* out = rows + static_cast<ptrdiff_t>(r) * stride;
    for (int c = 0; c < plan.width; c += 8) {
      StorePixelRows(out + c, out + stride + c, SamplesOfRows(reds, red, r, c), SamplesOfRows(greens, green, r, c),
                     SamplesOfRows(blues, blue, r, c));
    }
  }
}

[[gnu::target("avx2")]] void ChromaOffsetsWide(const int16_t* cb, const int16_t* cr, int16_t* red, int16_t* green,
                                               int16_t* blue, int16_t* tie) {
  OffsetsOfSixteen(SixteenFactors::Folded(), cb, cr).Store(red, green, blue, tie);
}

void PaintLevels(const UnitPlan& plan, const UnitPart& red, const UnitPart& green, const UnitPart& blue,
                 const Block* blocks, uint32_t* rows, int32_t stride) {
  if (WideVectors()) return PaintLevelRowsWide(plan, red, green, blue, blocks, rows, stride);
  PaintLevelRows(plan, red, green, blue, blocks, rows, stride);
}

// The painters ChooseUnitRowsPainter chooses from: each finds its samples
// from the plan's parts of the colour roles.
const UnitPart& RolePart(const UnitPlan& plan, int role) { return plan.parts[plan.byRole[role]]; }
const int16_t* RoleSamples(const UnitPlan& plan, const Block* blocks, int role) {
  return &blocks[RolePart(plan, role).firstBlock].s[0][0];
}

void PaintGreyUnit(const UnitPlan& plan, const Block* blocks, uint32_t* rows, int32_t stride) {
  const UnitPart& grey = RolePart(plan, 0);
  PaintLevels(plan, grey, grey, grey, blocks, rows, stride);
}

void PaintRgbUnit(const UnitPlan& plan, const Block* blocks, uint32_t* rows, int32_t stride) {
  PaintLevels(plan, RolePart(plan, 0), RolePart(plan, 1), RolePart(plan, 2), blocks, rows, stride);
}

[[gnu::target("avx2")]] void PaintFullChromaUnitWide(const UnitPlan& plan, const Block* blocks, uint32_t* rows,
                                                     int32_t stride) {
  PaintFullChromaRowsWide(RoleSamples(plan, blocks, 0), RoleSamples(plan, blocks, 1), RoleSamples(plan, blocks, 2),
                          rows, stride);
}

template <int kSx, int kSy>
[[gnu::target("avx2")]] void PaintOneChromaBlockUnitWide(const UnitPlan& plan, const Block* blocks, uint32_t* rows,
                                                         int32_t stride) {
  PaintOneChromaBlockWide<kSx, kSy>(RoleSamples(plan, blocks, 0), RoleSamples(plan, blocks, 1),
                                    RoleSamples(plan, blocks, 2), rows, stride);
}

void PaintFullChromaUnit(const UnitPlan& plan, const Block* blocks, uint32_t* rows, int32_t stride) {
  PaintFullChromaRows(RoleSamples(plan, blocks, 0), RoleSamples(plan, blocks, 1), RoleSamples(plan, blocks, 2), rows,
                      stride);
}

template <int kSx, int kSy>
void PaintOneChromaBlockUnit(const UnitPlan& plan, const Block* blocks, uint32_t* rows, int32_t stride) {
  PaintColourRows(OneChromaBlock<kSx, kSy>{}, RolePart(plan, 0), RolePart(plan, 1), RolePart(plan, 2), blocks, rows,
                  stride);
}

void PaintAnyLayoutUnit(const UnitPlan& plan, const Block* blocks, uint32_t* rows, int32_t stride) {
  PaintColourRows(AnyLayout{RolePart(plan, 0), RolePart(plan, 1)}, RolePart(plan, 0), RolePart(plan, 1),
                  RolePart(plan, 2), blocks, rows, stride);
}

UnitRowsPainter ChooseColourPainter(const UnitPart& luma, const UnitPart& cb) {
  const bool oneBlock = cb.h == 1 && cb.v == 1 && luma.h == cb.sx && luma.v == cb.sy;
  const int layout = oneBlock ? cb.sx * 10 + cb.sy : 0;
  if (WideVectors()) {
    switch (layout) {
      case 11: return PaintFullChromaUnitWide;
      case 21: return PaintOneChromaBlockUnitWide<2, 1>;
      case 12: return PaintOneChromaBlockUnitWide<1, 2>;
      case 22: return PaintOneChromaBlockUnitWide<2, 2>;
      default: break;
    }
  }
  switch (layout) {
    case 11: return PaintFullChromaUnit;
    case 21: return PaintOneChromaBlockUnit<2, 1>;
    case 12: return PaintOneChromaBlockUnit<1, 2>;
    case 22: return PaintOneChromaBlockUnit<2, 2>;
    default: return PaintAnyLayoutUnit;
  }
}

}  // namespace

void ChromaOffsets(const int16_t* cb, const int16_t* cr, int16_t* red, int16_t* green, int16_t* blue, int16_t* tie) {
  if (WideVectors()) return ChromaOffsetsWide(cb, cr, red, green, blue, tie);
  for (int i = 0; i < 16; i += 8) {
    OffsetsOfEight(EightFactors::Folded(), cb + i, cr + i).Store(red + i, green + i, blue + i, tie + i);
  }
}

UnitRowsPainter ChooseUnitRowsPainter(const UnitPlan& plan) {
  const UnitPart& first = RolePart(plan, 0);
  if (plan.model == ColourModel::Grey) return OneSamplePerPixel(first) ? PaintGreyUnit : nullptr;
  if (plan.model != ColourModel::YCbCr && plan.model != ColourModel::RGB) return nullptr;
  const UnitPart &second = RolePart(plan, 1), &third = RolePart(plan, 2);
  if (plan.model == ColourModel::RGB) {
    const bool levels = OneSamplePerPixel(first) && OneSamplePerPixel(second) && OneSamplePerPixel(third);
    return levels ? PaintRgbUnit : nullptr;
  }
  return RowsLayout(first, second, third) ? ChooseColourPainter(first, second) : nullptr;
}

}  // namespace modJPG
