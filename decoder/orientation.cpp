#include "decoder/orientation.h"

#include <emmintrin.h>

#include "decoder/colour_rows.h"

namespace modJPG {

void Orient(int32_t& column, int32_t& row) {
  const int32_t w = ImgWidth, h = ImgHeight, c = column, r = row;
  switch (Orientation) {
    case 2: column = w - 1 - c; break;
    case 3: column = w - 1 - c; row = h - 1 - r; break;
    case 4: row = h - 1 - r; break;
    case 5: column = r; row = c; break;
    case 6: column = h - 1 - r; row = c; break;
    case 7: column = h - 1 - r; row = w - 1 - c; break;
    case 8: column = r; row = w - 1 - c; break;
    default: break;
  }
}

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

}  // namespace

// Pixel (left + c, top + r) lands at Orient's place, which moves by the same
// step in the image for each step of c and of r.
bool PaintTurnedUnit(const UnitPlan& plan, const Block* blocks, const BoxPixels& box, int32_t left, int32_t top) {
  uint32_t unit[kMaxUnitSize * kMaxUnitSize];
  if (!PaintUnitRows(plan, blocks, unit, plan.width)) return false;
  int32_t c0 = left, r0 = top, cAcross = left + 1, rAcross = top, cDown = left, rDown = top + 1;
  Orient(c0, r0);
  Orient(cAcross, rAcross);
  Orient(cDown, rDown);
  const ptrdiff_t width = box.stride;
  const ptrdiff_t across = (rAcross - r0) * width + (cAcross - c0), down = (rDown - r0) * width + (cDown - c0);
  uint32_t* origin = box.pixels + r0 * width + c0;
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

}  // namespace modJPG
