// One 8x8 block: DC difference and run/size-coded AC coefficients at their
// natural positions, dequantized, then a direct inverse DCT over the integer
// cosine table, each term rounded on its own before the sum.
#include <algorithm>

#include "decoder/numeric.h"
#include "decoder/stages.h"

namespace modJPG {

// A symbol of -1 (no code matched) is not tested for: it splits into run 0
// and size 15 like any other value.
void ReadBlockCoefficients(Coefficients& c, const HuffEntry (*dcTables)[256], int16_t dcTable,
                           const HuffEntry (*acTables)[256], int16_t acTable, int16_t& dcPred) {
  EndOfImage = 0;
  const int16_t dcSymbol = DecodeHuffman(dcTables, dcTable);
  dcPred = Add16(dcPred, ReceiveExtend(static_cast<uint8_t>(dcSymbol & 0xFF)));
  c[0][0] = dcPred;

  ZigZagPos = 1;
  uint8_t k = 1;
  do {
    int16_t symbol = DecodeHuffman(acTables, acTable);
    if (EndOfImage != 0) symbol = 0;
    const uint8_t run = static_cast<uint8_t>(symbol / 16);
    const uint8_t size = static_cast<uint8_t>(symbol & 0x0F);
    const int16_t value = ReceiveExtend(size);
    if (run == 0 && size == 0) return;  // end of block
    if (run == 15 && size == 0) {       // sixteen zeros
      ZigZagPos = static_cast<uint8_t>(ZigZagPos + 16);
      k = static_cast<uint8_t>(k + 16);
      continue;
    }
    ZigZagPos = static_cast<uint8_t>(ZigZagPos + run);
    k = static_cast<uint8_t>(k + run);
    if (k >= 64) return;  // the run passed the block's end: the value is dropped
    uint8_t row = 0, col = 0;
    NextZigZag(row, col);
    c[row][col] = value;
    ++k;
  } while (k < 64);
}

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

}  // namespace

// Sample (x, y) = level shift + sum over the coded coefficients of
// round_half_even(coefficient x CosTable(x, y, v, u) / 64), all in wrapping
// 16-bit arithmetic, each coefficient dequantized as quantizer x value. A
// block with DC 100 and AC 10 at (0, 1), quantizers 1: sample (0, 0) = 128 +
// round(800 / 64 = 12.5 -> 12) + round(110 / 64 = 1.72 -> 2) = 142, where an
// exact transform gives 142.2. Wrapping sums do not depend on their order, so
// each coefficient adds its terms to all 64 samples at once; a block with
// only a DC coefficient is one term, the same for every sample.
// Built for AVX2 and for plain x86-64; the loader picks one once.
__attribute__((target_clones("avx2", "default"))) void TransformBlock(const Coefficients& c,
                                                                      const int16_t (&quant)[8][8],
                                                                      int16_t levelShift, Block& out) {
  Lanes sums[4] = {};
  int coded = 0;
  int16_t dc = 0;
  for (int i = 0; i < 64; ++i) {
    const int16_t value = Mul16(quant[i / 8][i % 8], c[i / 8][i % 8]);
    if (value == 0) continue;
    if (i == 0) dc = value;
    ++coded;
    AddTerms(sums, value, CosByCoefficient[i]);
  }
  if (coded == 0 || (coded == 1 && dc != 0)) {
    const int16_t sample = Add16(static_cast<int16_t>(DivideBy64HalfEven(Mul16(dc, 8))), levelShift);
    std::fill(&out.s[0][0], &out.s[0][0] + 64, sample);
    return;
  }
  const Lanes shift = __builtin_convertvector(SignedLanes{} + levelShift, Lanes);
  for (int i = 0; i < 4; ++i) {
    const Lanes samples = sums[i] + shift;
    __builtin_memcpy(&out.s[0][0] + 16 * i, &samples, sizeof samples);
  }
}

// levelShift is 128 for luminance (and RGB) blocks, 0 for chrominance.
void DecodeBlock(Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable, const HuffEntry (*acTables)[256],
                 int16_t acTable, const int16_t (*quantTables)[8][8], int16_t quantTable, int16_t& dcPred,
                 int16_t levelShift) {
  Coefficients c = {};
  ReadBlockCoefficients(c, dcTables, dcTable, acTables, acTable, dcPred);
  TransformBlock(c, quantTables[quantTable], levelShift, out);
}

}  // namespace modJPG
