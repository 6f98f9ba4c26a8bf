// One 8x8 block read from the entropy-coded data: the DC difference and the
// run/size-coded AC coefficients at their places (their natural positions,
// or those of the block turned with the picture), summed into the inverse
// transform as they are read.
#include "decoder/block_decoding.h"

#include <type_traits>

#include "decoder/bit_reader.h"
#include "decoder/huffman_tables.h"
#include "decoder/inverse_transform.h"

namespace modJPG {

namespace {

// The quantized coefficients stored at their natural positions.
struct CoefficientArray {
  Coefficients& c;
  void Dc(int16_t quantized) { c[0][0] = quantized; }
  void Ac(unsigned position, int16_t quantized) { (&c[0][0])[position] = quantized; }
};

// How the symbols of a block are read. On the scan's own bit reader, the
// plain bits hand over to GetBit's path near a marker, and the module's
// state (EndOfImage, ZigZagPos) is kept as the format's procedures keep it.
struct ScanSymbols {
  static constexpr bool kKeepsState = true;
  template <bool kDc>
  [[gnu::always_inline]] SymbolAndValue Read(PlainBits& bits, const HuffEntry (*tables)[256], const FastTable& fast,
                                             int16_t table) {
    return ReadSymbol<kDc>(bits, tables, fast, table);
  }
};

// Ahead of the scan's bit reader, on another thread: the plain bits alone,
// and no module state touched. Where they run dry (near a marker) the
// symbols read as end of block and dry is set: the unit is not taken.
struct AheadSymbols {
  static constexpr bool kKeepsState = false;
  bool dry = false;
  template <bool kDc>
  [[gnu::always_inline]] SymbolAndValue Read(PlainBits& bits, const HuffEntry (*tables)[256], const FastTable& fast,
                                             int16_t table) {
    if (bits.FillFour() || bits.FillByBytes()) return bits.SymbolAndExtra<kDc>(tables[table], fast);
    dry = true;
    return {0, 0};
  }
};

// The terms of the AC coefficients alone: the DC coefficient's, one value
// for the whole block, is added once its predictor is known.
struct AcTerms {
  BlockTerms& terms;
  void Dc(int16_t) {}
  void Ac(unsigned position, int16_t quantized) { terms.Ac(position, quantized); }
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
template <typename Sink, typename Symbols = ScanSymbols>
[[gnu::always_inline]] inline bool ReadCoefficients(PlainBits& bits, Sink& sink, const HuffEntry (*dcTables)[256],
                                                    int16_t dcTable, const HuffEntry (*acTables)[256],
                                                    int16_t acTable, const uint8_t* places, int16_t& dcPred,
                                                    Symbols&& symbols = Symbols{}) {
  constexpr bool kKeepsState = std::remove_reference_t<Symbols>::kKeepsState;
  if constexpr (kKeepsState) EndOfImage = 0;
  dcPred = Add16(dcPred, symbols.template Read<true>(bits, dcTables, DCFast[dcTable], dcTable).value);
  sink.Dc(dcPred);
  const FastTable& acFast = ACFast[acTable];
  unsigned k = 1;
  do {
    const SymbolAndValue read = symbols.template Read<false>(bits, acTables, acFast, acTable);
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
    sink.Ac(places[k], read.value);
    ++k;
  } while (k < 64);
  if constexpr (kKeepsState) ZigZagPos = static_cast<uint8_t>(k);
  return k != 1;
}

}  // namespace

void ReadBlockCoefficients(PlainBits& bits, Coefficients& c, const HuffEntry (*dcTables)[256], int16_t dcTable,
                           const HuffEntry (*acTables)[256], int16_t acTable, int16_t& dcPred) {
  CoefficientArray sink{c};
  PlainBits local = bits;  // kept in registers through the block
  ReadCoefficients(local, sink, dcTables, dcTable, acTables, acTable, ZigZagNatural.get(), dcPred);
  bits = local;
}

namespace {

// levelShift is 128 for luminance (and RGB) blocks, 0 for chrominance. The
// terms are summed while the coefficients are read. True where the block is
// flat: no AC coefficient was coded.
[[gnu::always_inline]] inline bool ReadAndTransform(PlainBits& bits, Block& out, const HuffEntry (*dcTables)[256],
                                                    int16_t dcTable, const HuffEntry (*acTables)[256],
                                                    int16_t acTable, const uint8_t* places,
                                                    const int16_t (&quant)[8][8], int16_t& dcPred,
                                                    int16_t levelShift) {
  BlockTerms terms(quant, levelShift);
  const bool anyAc = ReadCoefficients(bits, terms, dcTables, dcTable, acTables, acTable, places, dcPred);
  terms.Write(out, anyAc);
  return !anyAc;
}

}  // namespace

// Built for x86-64-v3 (AVX2, and shifts by register) and for plain x86-64.
__attribute__((target_clones("arch=x86-64-v3", "default"))) void DecodeBlock(
    PlainBits& bits, Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable, const HuffEntry (*acTables)[256],
    int16_t acTable, const int16_t (*quantTables)[8][8], int16_t quantTable, int16_t& dcPred, int16_t levelShift) {
  PlainBits local = bits;  // kept in registers through the block
  ReadAndTransform(local, out, dcTables, dcTable, acTables, acTable, ZigZagNatural.get(), quantTables[quantTable],
                   dcPred, levelShift);
  bits = local;
}

// The bits are copied in and out once per unit: copied back at the end of
// each block, they would go through memory in pieces that a wider load of
// the next block would wait for. The units of a sequential scan are built
// for x86-64-v4 (AVX-512) too: its two-register word permutes mirror a
// block's quarters, its 32 registers keep more of the sums out of memory,
// and a value goes to all lanes straight from its register.
__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) bool DecodeUnitBlocks(PlainBits& bits,
                                                                                const UnitBlockStep* steps,
                                                                                int count, int16_t* pred) {
  PlainBits local = bits;
  bool flat = true;
  for (const UnitBlockStep* step = steps; step != steps + count; ++step) {
    flat &= ReadAndTransform(local, UnitBlocks[step->block], DCTables.get(), step->dcTable, ACTables.get(),
                             step->acTable, step->zigzagPlaces, *step->quant, pred[step->component],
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

__attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default"))) bool DecodeUnitAhead(PlainBits& bits,
                                                                               const UnitBlockStep* steps, int count,
                                                                               Block* blocks, int16_t* dcDifferences,
                                                                               bool& flat) {
  PlainBits local = bits;
  AheadSymbols symbols;
  flat = true;
  for (const UnitBlockStep* step = steps; step != steps + count; ++step) {
    BlockTerms terms(*step->quant, step->levelShift);
    AcTerms sink{terms};
    int16_t& difference = dcDifferences[step - steps];
    difference = 0;
    const bool anyAc = ReadCoefficients(local, sink, DCTables.get(), step->dcTable, ACTables.get(), step->acTable,
                                        step->zigzagPlaces, difference, symbols);
    terms.Write(blocks[step->block], anyAc);
    flat &= !anyAc;
  }
  bits = local;
  return !symbols.dry;
}

// Four 256-bit adds where the processor has AVX2: each block of a piece
// decoded ahead takes its term here.
__attribute__((target_clones("avx2", "default"))) void AddDcTerm(Block& block, const int16_t (&quant)[8][8],
                                                                  int16_t dc) {
  const int16_t term = static_cast<int16_t>(DivideBy64HalfEven(Mul16(Mul16(quant[0][0], dc), 8)));
  for (auto& row : block.s)
    for (int16_t& sample : row) sample = Add16(sample, term);
}

}  // namespace modJPG
