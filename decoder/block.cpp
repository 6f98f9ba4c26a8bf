// One 8x8 block: DC difference and run/size-coded AC coefficients at their
// natural positions, dequantized, then a direct inverse DCT over the integer
// cosine table, each term rounded on its own before the sum.
#include <emmintrin.h>

#include <algorithm>
#include <array>

#include "decoder/numeric.h"
#include "decoder/bit_reader.h"
#include "decoder/stages.h"

namespace modJPG {

namespace {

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
    const Lanes zero = {};
    sums_[0] = sums_[1] = sums_[2] = sums_[3] = zero;
    classes_[0][0] = classes_[0][1] = classes_[1][0] = classes_[1][1] = zero;
    // Read from here at each use rather than built anew from an immediate.
    ones_ = SignedLanes{} + 1;
    thirtyOnes_ = SignedLanes{} + 31;
    asm("" : "+m"(ones_), "+m"(thirtyOnes_));
  }

  void Dc(int16_t quantized) {
    flat_ = Add16(flat_, static_cast<int16_t>(DivideBy64HalfEven(Mul16(Mul16(quant_[0], quantized), 8))));
  }
  // A coefficient that dequantizes to 0 adds terms of 0.
  void Ac(unsigned position, int16_t quantized) {
    const int16_t value = Mul16(quant_[position], quantized);
    if (static_cast<uint16_t>(value + kQuarterLimit) <= 2 * kQuarterLimit) {
      AddQuarterTerms((&classes_[0][0])[kParityClass[position]], value, CosQuarter[position], ones_, thirtyOnes_);
    } else {
      AddTerms(sums_, value, CosByCoefficient[position]);
    }
  }

  // anyAc false: Ac was not called (true: it may have been).
  void Write(Block& out, bool anyAc) {
    if (!anyAc) {
      std::fill(&out.s[0][0], &out.s[0][0] + 64, flat_);
      return;
    }
    MirrorQuarters(classes_, sums_);
    const Lanes shift = __builtin_convertvector(SignedLanes{} + flat_, Lanes);
    for (int i = 0; i < 4; ++i) {
      const Lanes samples = sums_[i] + shift;
      __builtin_memcpy(&out.s[0][0] + 16 * i, &samples, sizeof samples);
    }
  }

 private:
  const int16_t* quant_;
  int16_t flat_;
  Lanes sums_[4];
  Lanes classes_[2][2];
  SignedLanes ones_, thirtyOnes_;
};

// The quantized coefficients stored at their natural positions.
struct CoefficientArray {
  Coefficients& c;
  void Dc(int16_t quantized) { c[0][0] = quantized; }
  void Ac(unsigned position, int16_t quantized) { (&c[0][0])[position] = quantized; }
};

// Reads one block's coefficients into sink, going on from the plain bits,
// which the caller takes up from the bit reader (Enter) and hands back
// (Leave) around one or more blocks, passing a local copy that can stay in
// registers. A symbol of -1 (no code matched) is not tested for: it splits
// into run 0 and size 15 like any other value.
// Positions only grow within a block, so no coefficient is coded twice. k
// stands for ZigZagPos, which equals it at every step and is stored once at
// the end. Returns whether an AC coefficient may have been coded: false only
// where the first AC symbol ends the block.
template <typename Sink>
[[gnu::always_inline]] inline bool ReadCoefficients(PlainBits& bits, Sink& sink, const HuffEntry (*dcTables)[256],
                                                    int16_t dcTable, const HuffEntry (*acTables)[256],
                                                    int16_t acTable, int16_t& dcPred) {
  EndOfImage = 0;
  dcPred = Add16(dcPred, ReadSymbol<true>(bits, dcTables, DCFast[dcTable], dcTable).value);
  sink.Dc(dcPred);
  const FastTable& acFast = ACFast[acTable];
  const uint8_t* natural = ZigZagNatural.get();
  unsigned k = 1;
  do {
    const SymbolAndValue read = ReadSymbol<false>(bits, acTables, acFast, acTable);
    const int symbol = read.symbol < 0 ? 0x0F : read.symbol;  // -1 splits as run 0 (-1 / 16), size 15
    const unsigned run = static_cast<unsigned>(symbol) >> 4;
    if ((symbol & 0x0F) == 0) {
      if (run == 0) break;  // end of block
      if (run == 15) {      // sixteen zeros
        k += 16;
        continue;
      }
    }
    k += run;
    if (k >= 64) break;  // the run passed the block's end: the value is dropped
    sink.Ac(natural[k], read.value);
    ++k;
  } while (k < 64);
  ZigZagPos = static_cast<uint8_t>(k);
  return k != 1;
}

}  // namespace

void ReadBlockCoefficients(PlainBits& bits, Coefficients& c, const HuffEntry (*dcTables)[256], int16_t dcTable,
                           const HuffEntry (*acTables)[256], int16_t acTable, int16_t& dcPred) {
  CoefficientArray sink{c};
  PlainBits local = bits;  // kept in registers through the block
  ReadCoefficients(local, sink, dcTables, dcTable, acTables, acTable, dcPred);
  bits = local;
}

// Built for AVX2 and for plain x86-64; the loader picks one once.
__attribute__((target_clones("avx2", "default"))) bool TransformBlock(const Coefficients& c,
                                                                      const int16_t (&quant)[8][8],
                                                                      int16_t levelShift, Block& out) {
  BlockTerms terms(quant, levelShift);
  terms.Dc(c[0][0]);
  // Only the non-zero coefficients: a stored block is often all but empty.
  const uint64_t ac = NonZeroCoefficients(c) & ~uint64_t{1};
  for (uint64_t left = ac; left != 0; left &= left - 1) {
    const unsigned position = static_cast<unsigned>(__builtin_ctzll(left));
    terms.Ac(position, (&c[0][0])[position]);
  }
  terms.Write(out, ac != 0);
  return ac == 0;
}

// Eight coefficients at a time.
uint64_t NonZeroCoefficients(const Coefficients& c) {
  uint64_t nonZero = 0;
  for (int row = 0; row < 8; ++row) {
    const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&c[row][0]));
    const __m128i zero = _mm_cmpeq_epi16(eight, _mm_setzero_si128());
    nonZero |= uint64_t{~static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(zero, zero))) & 0xFFu} << (8 * row);
  }
  return nonZero;
}

namespace {

// levelShift is 128 for luminance (and RGB) blocks, 0 for chrominance. The
// terms are summed while the coefficients are read. True where the block is
// flat: no AC coefficient was coded.
[[gnu::always_inline]] inline bool ReadAndTransform(PlainBits& bits, Block& out, const HuffEntry (*dcTables)[256],
                                                    int16_t dcTable, const HuffEntry (*acTables)[256],
                                                    int16_t acTable, const int16_t (*quantTables)[8][8],
                                                    int16_t quantTable, int16_t& dcPred, int16_t levelShift) {
  BlockTerms terms(quantTables[quantTable], levelShift);
  const bool anyAc = ReadCoefficients(bits, terms, dcTables, dcTable, acTables, acTable, dcPred);
  terms.Write(out, anyAc);
  return !anyAc;
}

}  // namespace

// Built for x86-64-v3 (AVX2, and shifts by register) and for plain x86-64.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void DecodeBlock(
    PlainBits& bits, Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable, const HuffEntry (*acTables)[256],
    int16_t acTable, const int16_t (*quantTables)[8][8], int16_t quantTable, int16_t& dcPred, int16_t levelShift) {
  PlainBits local = bits;  // kept in registers through the block
  ReadAndTransform(local, out, dcTables, dcTable, acTables, acTable, quantTables, quantTable, dcPred, levelShift);
  bits = local;
}

// The bits are copied in and out once per unit: copied back at the end of
// each block, they would go through memory in pieces that a wider load of
// the next block would wait for.
__attribute__((target_clones("arch=x86-64-v3", "default"))) bool DecodeUnitBlocks(PlainBits& bits,
                                                                                const UnitBlockStep* steps,
                                                                                int count, int16_t* pred) {
  PlainBits local = bits;
  bool flat = true;
  for (const UnitBlockStep* step = steps; step != steps + count; ++step) {
    flat &= ReadAndTransform(local, UnitBlocks[step->block], DCTables.get(), step->dcTable, ACTables.get(),
                             step->acTable, QuantTables.get(), step->quantTable, pred[step->component],
                             step->levelShift);
  }
  bits = local;
  return flat;
}

void DecodeBlock(Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable, const HuffEntry (*acTables)[256],
                 int16_t acTable, const int16_t (*quantTables)[8][8], int16_t quantTable, int16_t& dcPred,
                 int16_t levelShift) {
  PlainBits bits;
  bits.Enter();
  DecodeBlock(bits, out, dcTables, dcTable, acTables, acTable, quantTables, quantTable, dcPred, levelShift);
  bits.Leave();
}

}  // namespace modJPG
