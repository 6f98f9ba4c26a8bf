#include "decoder/orientation.h"

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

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

// Four pixels along an image row from `to`, forward (step 1) or backward;
// kStream: past the caches, `to` on 16 bytes.
template <bool kStream>
void StoreFour(__m128i four, uint32_t* to, ptrdiff_t step) {
  if (step != 1) {
    four = _mm_shuffle_epi32(four, _MM_SHUFFLE(0, 1, 2, 3));
    to -= 3;
  }
  if constexpr (kStream) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(to), four);
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), four);
  }
}

// Four columns of four pixels (rows `stride` apart from `from`), each stored
// along an image row, the rows outerStep apart.
template <bool kStream>
void StoreColumnsOfFour(const uint32_t* from, ptrdiff_t stride, uint32_t* to, ptrdiff_t outerStep, ptrdiff_t step) {
  const __m128i r0 = LoadFour(from), r1 = LoadFour(from + stride), r2 = LoadFour(from + 2 * stride),
                r3 = LoadFour(from + 3 * stride);
  const __m128i low01 = _mm_unpacklo_epi32(r0, r1), low23 = _mm_unpacklo_epi32(r2, r3);
  const __m128i high01 = _mm_unpackhi_epi32(r0, r1), high23 = _mm_unpackhi_epi32(r2, r3);
  StoreFour<kStream>(_mm_unpacklo_epi64(low01, low23), to, step);
  StoreFour<kStream>(_mm_unpackhi_epi64(low01, low23), to + outerStep, step);
  StoreFour<kStream>(_mm_unpacklo_epi64(high01, high23), to + 2 * outerStep, step);
  StoreFour<kStream>(_mm_unpackhi_epi64(high01, high23), to + 3 * outerStep, step);
}

// A unit painted into `unit` (its rows plan.width apart), stored from
// `origin` along the image's rows (innerStep 1 or -1): its rows, or, turned
// a quarter, its columns, four by four pixels at a time (a unit's sides are
// multiples of 8).
template <bool kStream>
void StoreUnit(const UnitPlan& plan, const uint32_t* unit, uint32_t* origin, bool columnsAlongRows, int outer, int inner,
               ptrdiff_t outerStep, ptrdiff_t innerStep) {
  for (int o = 0; o < outer; o += 4) {
    for (int i = 0; i < inner; i += 4) {
      uint32_t* to = origin + o * outerStep + i * innerStep;
      if (columnsAlongRows) {
        StoreColumnsOfFour<kStream>(unit + i * plan.width + o, plan.width, to, outerStep, innerStep);
      } else {
        for (int r = 0; r < 4; ++r) {
          StoreFour<kStream>(LoadFour(unit + (o + r) * plan.width + i), to + r * outerStep, innerStep);
        }
      }
    }
  }
}

// Whether every run of `inner` pixels stored along an image row from
// `origin` (forward or backward by innerStep), the runs outerStep apart,
// can go past the caches: runs of whole multiples of 64 bytes, stored on
// 16 bytes. (Runs of 32 bytes are slower so: each fills half a line.)
bool StreamsRuns(const uint32_t* origin, int inner, ptrdiff_t outerStep, ptrdiff_t innerStep) {
  constexpr size_t kLine = 64, kStore = 16;
  const uint32_t* lowest = innerStep == 1 ? origin : origin - (inner - 1);
  const auto rowBytes = static_cast<size_t>(outerStep < 0 ? -outerStep : outerStep) * sizeof(uint32_t);
  return inner * sizeof(uint32_t) % kLine == 0 && rowBytes % kStore == 0 &&
         reinterpret_cast<uintptr_t>(lowest) % kStore == 0;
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
  const bool columnsAlongRows = across != 1 && across != -1;
  const int outer = columnsAlongRows ? plan.width : plan.height, inner = columnsAlongRows ? plan.height : plan.width;
  const ptrdiff_t outerStep = columnsAlongRows ? across : down, innerStep = columnsAlongRows ? down : across;
  // Turned a quarter, each of the unit's columns lands in a row of its own,
  // a row apart from the next: the caches would fetch every line it writes,
  // each far from the last, before writing it. Where the columns are long
  // enough, the stores go past the caches instead.
  if (columnsAlongRows && StreamsRuns(origin, inner, outerStep, innerStep)) {
    StoreUnit<true>(plan, unit, origin, columnsAlongRows, outer, inner, outerStep, innerStep);
    _mm_sfence();  // the streamed lines are seen before anything stored later
  } else {
    StoreUnit<false>(plan, unit, origin, columnsAlongRows, outer, inner, outerStep, innerStep);
  }
  return true;
}

}  // namespace modJPG
