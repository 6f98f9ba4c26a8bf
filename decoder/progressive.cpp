// Progressive scans: spectral selection (a band Ss..Se of zigzag positions
// per scan) and successive approximation (the top bits of each coefficient
// first, the bit Al later, in refinement scans). Coefficients accumulate in
// the frame store; values wrap in 16 bits like everywhere else.
#include "decoder/frame_store.h"
#include "decoder/numeric.h"

namespace modJPG {
namespace {

// The coefficient at zigzag position k.
int16_t& AtZigZag(Coefficients& c, int k) { return (&c[0][0])[ZigZagNatural[k]]; }

// n bits as an unsigned number (end-of-band run lengths).
int32_t ReadBits(int n) {
  int32_t v = 0;
  for (int i = 0; i < n; ++i) v = v * 2 + GetBit();
  return v;
}

int16_t ShiftedLeft(int32_t value, int16_t bits) { return Wrap16(value * (int32_t{1} << bits)); }

// The next symbol, or 0 (end of block) once the data has met its end.
int16_t NextSymbol(int16_t acTable) {
  const int16_t symbol = DecodeHuffman(ACTables.get(), acTable);
  return EndOfImage != 0 ? 0 : static_cast<int16_t>(symbol & 0xFF);
}

// A refinement bit for a coefficient that is already non-zero: it moves one
// step of the current bit further from zero.
void Refine(int16_t& coefficient, int16_t bit) {
  if (GetBit() == 0 || (coefficient & bit) != 0) return;
  coefficient = coefficient >= 0 ? Add16(coefficient, bit) : Add16(coefficient, static_cast<int16_t>(-bit));
}

}  // namespace

void DecodeDcFirst(Coefficients& c, int16_t dcTable, int16_t& dcPred) {
  EndOfImage = 0;
  const int16_t symbol = DecodeHuffman(DCTables.get(), dcTable);
  dcPred = Add16(dcPred, ReceiveExtend(static_cast<uint8_t>(symbol & 0xFF)));
  c[0][0] = ShiftedLeft(dcPred, ScanAl);
}

void DecodeDcRefine(Coefficients& c) {
  if (GetBit() != 0) c[0][0] = static_cast<int16_t>(c[0][0] | ShiftedLeft(1, ScanAl));
}

// Run/size symbols as in a sequential block, over Ss..Se only; a size of 0
// with a run below 15 starts an end-of-band run of 2^run + more bits blocks.
void DecodeAcFirst(Coefficients& c, int16_t acTable, int32_t& eobRun) {
  if (eobRun > 0) {
    --eobRun;
    return;
  }
  EndOfImage = 0;
  for (int k = ScanSs; k <= ScanSe; ++k) {
    const int16_t symbol = NextSymbol(acTable);
    const int run = symbol >> 4, size = symbol & 15;
    if (size == 0 && run != 15) {
      eobRun = (1 << run) - 1 + ReadBits(run);
      return;
    }
    k += run;
    if (size == 0 || k > ScanSe) continue;  // sixteen zeros, or a run past the band
    AtZigZag(c, k) = ShiftedLeft(ReceiveExtend(static_cast<uint8_t>(size)), ScanAl);
  }
}

// Each symbol places one new coefficient of magnitude 2^Al after `run`
// positions that are still zero; coefficients already non-zero on the way
// take one refinement bit each. An end-of-band run refines the rest of the
// band in this block and the next run - 1 blocks.
void DecodeAcRefine(Coefficients& c, int16_t acTable, int32_t& eobRun) {
  const int16_t bit = ShiftedLeft(1, ScanAl);
  int k = ScanSs;
  EndOfImage = 0;
  if (eobRun == 0) {
    for (; k <= ScanSe; ++k) {
      const int16_t symbol = NextSymbol(acTable);
      int run = symbol >> 4;
      const int size = symbol & 15;
      int16_t value = 0;
      if (size != 0) {
        value = GetBit() != 0 ? bit : static_cast<int16_t>(-bit);
      } else if (run != 15) {
        eobRun = (1 << run) + ReadBits(run);
        break;
      }
      for (; k <= ScanSe; ++k) {
        int16_t& coefficient = AtZigZag(c, k);
        if (coefficient != 0) {
          Refine(coefficient, bit);
        } else if (run-- == 0) {
          coefficient = value;
          break;
        }
      }
    }
  }
  if (eobRun > 0) {
    for (; k <= ScanSe; ++k) {
      int16_t& coefficient = AtZigZag(c, k);
      if (coefficient != 0) Refine(coefficient, bit);
    }
    --eobRun;
  }
}

}  // namespace modJPG
