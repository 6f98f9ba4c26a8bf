// One 8x8 block: DC difference and run/size-coded AC coefficients at their
// natural positions, dequantized, then a direct inverse DCT over the integer
// cosine table, each term rounded on its own before the sum.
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

// Sample (x, y) = level shift + sum over the coded coefficients of
// round_half_even(coefficient x CosTable(x, y, v, u) / 64), all in wrapping
// 16-bit arithmetic, each coefficient dequantized as quantizer x value. A
// block with DC 100 and AC 10 at (0, 1), quantizers 1: sample (0, 0) = 128 +
// round(800 / 64 = 12.5 -> 12) + round(110 / 64 = 1.72 -> 2) = 142, where an
// exact transform gives 142.2.
void TransformBlock(const Coefficients& c, const int16_t (&quant)[8][8], int16_t levelShift, Block& out) {
  Coefficients dequantized;
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) dequantized[v][u] = Mul16(quant[v][u], c[v][u]);
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) {
      int16_t sum = 0;
      for (int u = 0; u < 8; ++u) {
        for (int v = 0; v < 8; ++v) {
          if (dequantized[v][u] == 0) continue;
          const int16_t t = Mul16(dequantized[v][u], CosTable[x][y][v][u]);
          sum = Wrap16(int32_t{sum} + DivideBy64HalfEven(t));
        }
      }
      out.s[x][y] = Add16(sum, levelShift);
    }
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
