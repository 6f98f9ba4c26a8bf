/*
 * Turns one block of quantized coefficients into 64 samples, at a cost that follows the number of
 * non-zero coefficients. Both entry points share one routine: a bit mask of non-zero positions
 * drives a loop that hands each AC position to the caller's lambda, which feeds BlockTerms. The DC
 * is added apart from that loop, and Write must come last, as it combines the sums gathered so
 * far.
 */
#include "decoder/inverse_transform.h"

#include <emmintrin.h>

namespace modJPG {
namespace {

// The DC coefficient's term, then add(terms, position) for each non-zero AC
// coefficient: a stored block is often all but empty.
template <typename AddAc>
[[gnu::always_inline]] inline bool TransformNonZero(const Coefficients& c, const int16_t (&quant)[8][8],
                                                    int16_t levelShift, Block& out, AddAc add) {
  BlockTerms terms(quant, levelShift);
  terms.Dc(c[0][0]);
  // Bit 0 is the DC, already added by Dc. In the loop, left & (left - 1) drops the lowest set bit:
  // 0b1010 gives positions 1, then 3.
  const uint64_t ac = NonZeroCoefficients(c) & ~uint64_t{1};
  for (uint64_t left = ac; left != 0; left &= left - 1) add(terms, static_cast<unsigned>(__builtin_ctzll(left)));
  terms.Write(out, ac != 0);
  // Judged on the stored values: an AC coefficient whose quantizer is 0 still makes this false.
  return ac == 0;
}

}  // namespace

// Built for AVX2 and for plain x86-64; the loader picks one once.
__attribute__((target_clones("avx2", "default"))) bool TransformBlock(const Coefficients& c,
                                                                      const int16_t (&quant)[8][8],
                                                                      int16_t levelShift, Block& out) {
  return TransformNonZero(c, quant, levelShift, out,
                          [&c](BlockTerms& terms, unsigned position) { terms.Ac(position, (&c[0][0])[position]); });
}

__attribute__((target_clones("avx2", "default"))) bool TransformTurnedBlock(const Coefficients& c,
                                                                            const int16_t (&quant)[8][8],
                                                                            const uint8_t* places, uint64_t negated,
                                                                            int16_t levelShift, Block& out) {
  // Position 0 never gets here, so places[0] and bit 0 of negated have no effect.
  return TransformNonZero(c, quant, levelShift, out, [&](BlockTerms& terms, unsigned position) {
    // The quantizer belongs to the position before the turn, so it is applied here and AcValue
    // takes the product.
    const int16_t value = Mul16((&quant[0][0])[position], (&c[0][0])[position]);
    terms.AcValue(places[position], ((negated >> position) & 1) != 0 ? Wrap16(-int32_t{value}) : value);
  });
}

// Eight coefficients at a time.
uint64_t NonZeroCoefficients(const Coefficients& c) {
  uint64_t nonZero = 0;
  for (int row = 0; row < 8; ++row) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[row][0]));
    const __m128i zero = _mm_cmpeq_epi16(eight, _mm_setzero_si128());
    // Packing leaves one byte per coefficient, twice over, and 0xFF keeps one copy. Row 2 with
    // only u = 3 non-zero: 0xF7F7 inverts to 0x08, giving bit 19.
    nonZero |= uint64_t{~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0xFFu} << (8 * row);
  }
  return nonZero;
}

}  // namespace modJPG
