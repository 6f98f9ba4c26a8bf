// Progressive scans: spectral selection (a band Ss..Se of zigzag positions
// per scan) and successive approximation (the top bits of each coefficient
// first, the bit Al later, in refinement scans). Coefficients accumulate in
// the frame store; values wrap in 16 bits like everywhere else.
#include "decoder/frame_store.h"

#include "decoder/bit_reader.h"
#include "decoder/numeric.h"

namespace modJPG {
namespace {

// The coefficient at zigzag position k of the natural order.
int16_t& AtZigZag(Coefficients& c, const uint8_t* natural, int k) { return (&c[0][0])[natural[k]]; }

// Each read goes through the plain bits where they hold 32 bits, else
// through the bit reader itself, exactly as it reads.
template <typename Plain, typename ThroughBitReader>
[[gnu::always_inline]] inline auto Read(PlainBits& bits, Plain plain, ThroughBitReader throughBitReader) {
  if (bits.Ready() || bits.Refill()) return plain();
  bits.Leave();
  const auto value = throughBitReader();
  bits.Enter();
  return value;
}

// n bits as an unsigned number (end-of-band run lengths), n < 16.
inline int32_t ReadBits(PlainBits& bits, int n) {
  return Read(
      bits, [&] { return bits.RawBits(n); },
      [n] {
        int32_t v = 0;
        for (int i = 0; i < n; ++i) v = v * 2 + GetBit();
        return v;
      });
}

inline int16_t ReadBit(PlainBits& bits) {
  return Read(
      bits, [&] { return static_cast<int16_t>(bits.RawBits(1)); }, [] { return GetBit(); });
}

inline int16_t ReadExtended(PlainBits& bits, int size) {
  return Read(
      bits, [&] { return PlainBits::ExtendBits(bits.RawBits(size), size); },
      [size] { return ReceiveExtend(static_cast<uint8_t>(size)); });
}

int16_t ShiftedLeft(int32_t value, int16_t bits) { return Wrap16(value * (int32_t{1} << bits)); }

// The next symbol, or 0 (end of block) once the data has met its end.
inline int16_t NextSymbol(PlainBits& bits, int16_t acTable) {
  return Read(
      bits, [&] { return static_cast<int16_t>(bits.SymbolOnly(ACTables[acTable], ACFast[acTable]) & 0xFF); },
      [acTable] {
        const int16_t symbol = DecodeHuffman(ACTables.get(), acTable);
        return EndOfImage != 0 ? int16_t{0} : static_cast<int16_t>(symbol & 0xFF);
      });
}

// A refinement bit for a coefficient that is already non-zero: it moves one
// step of the current bit further from zero.
void Refine(PlainBits& bits, int16_t& coefficient, int16_t bit) {
  if (ReadBit(bits) == 0 || (coefficient & bit) != 0) return;
  coefficient = coefficient >= 0 ? Add16(coefficient, bit) : Add16(coefficient, static_cast<int16_t>(-bit));
}

}  // namespace

void DecodeDcFirst(PlainBits& bits, Coefficients& c, int16_t dcTable, int16_t& dcPred) {
  EndOfImage = 0;
  dcPred = Add16(dcPred, ReadSymbol<true>(bits, DCTables.get(), DCFast[dcTable], dcTable).value);
  c[0][0] = ShiftedLeft(dcPred, ScanAl);
}

void DecodeDcRefine(PlainBits& bits, Coefficients& c) {
  if (ReadBit(bits) != 0) c[0][0] = static_cast<int16_t>(c[0][0] | ShiftedLeft(1, ScanAl));
}

// Run/size symbols as in a sequential block, over Ss..Se only; a size of 0
// with a run below 15 starts an end-of-band run of 2^run + more bits blocks.
void DecodeAcFirst(PlainBits& bits, Coefficients& c, int16_t acTable, int32_t& eobRun) {
  if (eobRun > 0) {
    --eobRun;
    return;
  }
  EndOfImage = 0;
  for (int k = ScanSs; k <= ScanSe; ++k) {
    const int16_t symbol = NextSymbol(bits, acTable);
    const int run = symbol >> 4, size = symbol & 15;
    if (size == 0 && run != 15) {
      eobRun = (1 << run) - 1 + ReadBits(bits, run);
      return;
    }
    k += run;
    if (size == 0 || k > ScanSe) continue;  // sixteen zeros, or a run past the band
    AtZigZag(c, ZigZagNatural.get(), k) = ShiftedLeft(ReadExtended(bits, size), ScanAl);
  }
}

// Each symbol places one new coefficient of magnitude 2^Al after `run`
// positions that are still zero; coefficients already non-zero on the way
// take one refinement bit each. An end-of-band run refines the rest of the
// band in this block and the next run - 1 blocks.
void DecodeAcRefine(PlainBits& bits, Coefficients& c, int16_t acTable, int32_t& eobRun) {
  const int16_t bit = ShiftedLeft(1, ScanAl);
  const uint8_t* natural = ZigZagNatural.get();
  int k = ScanSs;
  EndOfImage = 0;
  if (eobRun == 0) {
    for (; k <= ScanSe; ++k) {
      const int16_t symbol = NextSymbol(bits, acTable);
      int run = symbol >> 4;
      const int size = symbol & 15;
      int16_t value = 0;
      if (size != 0) {
        value = ReadBit(bits) != 0 ? bit : static_cast<int16_t>(-bit);
      } else if (run != 15) {
        eobRun = (1 << run) + ReadBits(bits, run);
        break;
      }
      for (; k <= ScanSe; ++k) {
        int16_t& coefficient = AtZigZag(c, natural, k);
        if (coefficient != 0) {
          Refine(bits, coefficient, bit);
        } else if (run-- == 0) {
          coefficient = value;
          break;
        }
      }
    }
  }
  if (eobRun > 0) {
    for (; k <= ScanSe; ++k) {
      int16_t& coefficient = AtZigZag(c, natural, k);
      if (coefficient != 0) Refine(bits, coefficient, bit);
    }
    --eobRun;
  }
}

}  // namespace modJPG
