// The inverse transform: a direct inverse DCT over the integer cosine
// table, each of up to 64 terms of a sample rounded on its own (half to
// even) before the sum, in wrapping 16-bit arithmetic. x is the output row
// and y the output column, as CosTable(x, y, v, u) names them; v and u are
// the vertical and horizontal frequencies.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/modjpg_state.h"
#include "decoder/numeric.h"

namespace modJPG {

// A block's coefficients, [v][u]: vertical frequency, horizontal frequency.
using Coefficients = int16_t[8][8];

// Dequantizes and inverse-transforms; levelShift is added to every sample.
// True where the block is flat (no AC coefficient).
bool TransformBlock(const Coefficients& c, const int16_t (&quant)[8][8], int16_t levelShift, Block& out);
// The same, the block turned (BlockTurn, orientation.h): the terms of the
// coefficient at natural position n go to places[n], negated where bit n
// of negated is set.
bool TransformTurnedBlock(const Coefficients& c, const int16_t (&quant)[8][8], const uint8_t* places, uint64_t negated,
                          int16_t levelShift, Block& out);

// Bit n set where the coefficient at natural position n is not 0.
uint64_t NonZeroCoefficients(const Coefficients& c);

// The transform's lanes, for BlockTerms.
namespace transform {

// 16 samples at a time. Products and sums wrap, so they are done unsigned;
// the rounding shift needs the sign.
using Lanes = uint16_t __attribute__((vector_size(32)));
using SignedLanes = int16_t __attribute__((vector_size(32)));

// Adds round_half_even(wrap16(value x products[i]) / 64) to sums[i] for all
// 64 samples. With t = 64q + r (0 <= r < 64) the rounded term is q, plus 1
// when r > 32, or r = 32 and q odd: q + (r + 31 + (q & 1)) / 64, which never
// overflows. t = 800: q 12, r 32, q even -> 12; t = 96: q 1, r 32 -> 2.
inline void AddTerms(Lanes (&sums)[4], int16_t value, const int16_t* products) {
  const Lanes v = __builtin_convertvector(SignedLanes{} + value, Lanes);
  for (int i = 0; i < 4; ++i) {
    Lanes p;
    __builtin_memcpy(&p, products + 16 * i, sizeof p);
    const Lanes t = v * p;
    const Lanes q = __builtin_convertvector(__builtin_convertvector(t, SignedLanes) >> 6, Lanes);
    sums[i] += q + (((t & 63) + 31 + (q & 1)) >> 6);
  }
}

// Coefficients up to this size in magnitude never take a product with the
// cosine table (|products| <= 15) out of 16 bits, nor past 32767 - 32: all
// that valid data gives. The terms of larger ones go through AddTerms.
constexpr int16_t kQuarterLimit = 2180;

// Adds round_half_even(value x products[i] / 64) for the 16 samples of the
// top-left quarter, |value| <= kQuarterLimit: the product is exact, and
// (t + 31 + (q & 1)) >> 6 with q = t >> 6 is the same rounding as in AddTerms.
// ones and thirtyOnes hold 1 and 31 in every lane.
inline void AddQuarterTerms(Lanes& sum, int16_t value, const int16_t* products, const SignedLanes& ones,
                            const SignedLanes& thirtyOnes) {
  SignedLanes p;
  __builtin_memcpy(&p, products, sizeof p);
  const SignedLanes t = p * value;
  sum += __builtin_convertvector((t + thirtyOnes + ((t >> 6) & ones)) >> 6, Lanes);
}

// [v % 2][u % 2] of each natural position v * 8 + u, as one index.
constexpr auto kParityClass = [] {
  std::array<uint8_t, 64> parity{};
  for (int position = 0; position < 64; ++position) {
    parity[position] = static_cast<uint8_t>(((position >> 3) & 1) * 2 + (position & 1));
  }
  return parity;
}();

// The whole block from the quarter sums of the four parity classes of (v, u),
// [v % 2][u % 2]. A term of odd u changes sign at (x, 7 - y), of odd v at
// (7 - x, y): the product changes sign, and rounding half to even is
// symmetric about 0.
inline void MirrorQuarters(const Lanes (&classes)[2][2], Lanes (&sums)[4]) {
  // Even and odd u; then the same with the terms of odd v negated.
  const Lanes evenU = classes[0][0] + classes[1][0], oddU = classes[0][1] + classes[1][1];
  const Lanes evenUBelow = classes[0][0] - classes[1][0], oddUBelow = classes[0][1] - classes[1][1];
  const Lanes topLeft = evenU + oddU, topRight = evenU - oddU;
  const Lanes bottomLeft = evenUBelow + oddUBelow, bottomRight = evenUBelow - oddUBelow;
  // A right quarter's columns run from 7 down: each row of four reversed.
  const Lanes topRightTurned = __builtin_shufflevector(topRight, topRight, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14,
                                                       13, 12);
  const Lanes bottomRightTurned = __builtin_shufflevector(bottomRight, bottomRight, 3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9,
                                                          8, 15, 14, 13, 12);
  // Left and right halves of rows 0 and 1 (QuarterLane), then of rows 2
  // and 3; the bottom quarters hold rows 7, 6, then 5, 4.
  sums[0] += __builtin_shufflevector(topLeft, topRightTurned, 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11, 24, 25, 26, 27);
  sums[1] += __builtin_shufflevector(topLeft, topRightTurned, 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14, 15, 28, 29, 30, 31);
  const Lanes rows76 = __builtin_shufflevector(bottomLeft, bottomRightTurned, 0, 1, 2, 3, 16, 17, 18, 19, 8, 9, 10, 11,
                                               24, 25, 26, 27);
  const Lanes rows54 = __builtin_shufflevector(bottomLeft, bottomRightTurned, 4, 5, 6, 7, 20, 21, 22, 23, 12, 13, 14,
                                               15, 28, 29, 30, 31);
  sums[2] += __builtin_shufflevector(rows54, rows54, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
  sums[3] += __builtin_shufflevector(rows76, rows76, 8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
}

}  // namespace transform

// Sample (x, y) = level shift + sum over the coded coefficients of
// round_half_even(coefficient x CosTable(x, y, v, u) / 64), all in wrapping
// 16-bit arithmetic, each coefficient dequantized as quantizer x value. A
// block with DC 100 and AC 10 at (0, 1), quantizers 1: sample (0, 0) = 128 +
// round(800 / 64 = 12.5 -> 12) + round(110 / 64 = 1.72 -> 2) = 142, where an
// exact transform gives 142.2. Wrapping sums do not depend on their order, so
// each coefficient adds its terms to all 64 samples as it arrives, most of
// them as the terms of one quarter, mirrored at the end; the DC coefficient
// is one term, the same for every sample (CosTable(x, y, 0, 0) = 8).
class BlockTerms {
 public:
  BlockTerms(const int16_t (&quant)[8][8], int16_t levelShift) : quant_(&quant[0][0]), flat_(levelShift) {
    // Assigned one by one: zeroing the arrays at once becomes a string
    // store, which costs more than the transform of a sparse block.
    const transform::Lanes zero = {};
    sums_[0] = sums_[1] = sums_[2] = sums_[3] = zero;
    classes_[0][0] = classes_[0][1] = classes_[1][0] = classes_[1][1] = zero;
    // Read from here at each use rather than built anew from an immediate.
    ones_ = transform::SignedLanes{} + 1;
    thirtyOnes_ = transform::SignedLanes{} + 31;
    asm("" : "+m"(ones_), "+m"(thirtyOnes_));
  }

  void Dc(int16_t quantized) {
    flat_ = Add16(flat_, static_cast<int16_t>(DivideBy64HalfEven(Mul16(Mul16(quant_[0], quantized), 8))));
  }
  // A coefficient that dequantizes to 0 adds terms of 0.
  void Ac(unsigned position, int16_t quantized) { AcValue(position, Mul16(quant_[position], quantized)); }
  // The same for the coefficient dequantized already.
  void AcValue(unsigned position, int16_t value) {
    if (static_cast<uint16_t>(value + transform::kQuarterLimit) <= 2 * transform::kQuarterLimit) {
      transform::AddQuarterTerms((&classes_[0][0])[transform::kParityClass[position]], value, CosQuarter[position], ones_, thirtyOnes_);
    } else {
      transform::AddTerms(sums_, value, CosByCoefficient[position]);
    }
  }

  // anyAc false: Ac was not called (true: it may have been).
  void Write(Block& out, bool anyAc) {
    if (!anyAc) {
      std::fill(&out.s[0][0], &out.s[0][0] + 64, flat_);
      return;
    }
    transform::MirrorQuarters(classes_, sums_);
    const transform::Lanes shift = __builtin_convertvector(transform::SignedLanes{} + flat_, transform::Lanes);
    for (int i = 0; i < 4; ++i) {
      const transform::Lanes samples = sums_[i] + shift;
      __builtin_memcpy(&out.s[0][0] + 16 * i, &samples, sizeof samples);
    }
  }

 private:
  const int16_t* quant_;
  int16_t flat_;
  transform::Lanes sums_[4];
  transform::Lanes classes_[2][2];
  transform::SignedLanes ones_, thirtyOnes_;
};

}  // namespace modJPG
