// Block decoding: the DC difference and the run/size-coded AC coefficients
// of 8x8 blocks, read through the plain bits (bit_reader.h), which the
// caller takes up from the bit reader (Enter) and hands back (Leave) around
// one or more blocks.
#pragma once

#include <cstdint>

#include "decoder/inverse_transform.h"
#include "decoder/modjpg_state.h"

namespace modJPG {

class PlainBits;

// The block's quantized coefficients into c, which must start all zero.
void ReadBlockCoefficients(PlainBits& bits, Coefficients& c, const HuffEntry (*dcTables)[256], int16_t dcTable,
                           const HuffEntry (*acTables)[256], int16_t acTable, int16_t& dcPred);

// Reads one block and transforms it as it is read.
void DecodeBlock(PlainBits& bits, Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable,
                 const HuffEntry (*acTables)[256], int16_t acTable, const int16_t (*quantTables)[8][8],
                 int16_t quantTable, int16_t& dcPred, int16_t levelShift);

// One block of a unit, in the order the scan codes them: where it goes in
// UnitBlocks, its component's place in the scan (for the DC predictor),
// its Huffman tables, its level shift, and where its coefficients go: the
// place of each zigzag index and the quantizers by place (ZigZagNatural
// and its quantization table, or as BlockTurn turns them).
struct UnitBlockStep {
  int16_t block, component, dcTable, acTable, levelShift;
  const uint8_t* zigzagPlaces;
  const int16_t (*quant)[8][8];
};
// DecodeBlock for each of a unit's blocks in turn, the plain bits held in
// registers from the first block to the last. True where every block is
// flat (no AC coefficient).
bool DecodeUnitBlocks(PlainBits& bits, const UnitBlockStep* steps, int count, int16_t* pred);

// A unit read ahead of the scan's bit reader, from a place of the plain
// bits taken up on its own (PlainBits::EnterAt) on another thread, where
// the DC predictors are not known yet: each block transformed without its
// DC coefficient (the level shift alone stands for it) and the DC
// differences given in unit order. False where the plain bits ran dry
// before the unit's end (near a marker): then the unit is not to be taken.
// flat as DecodeUnitBlocks returns it.
bool DecodeUnitAhead(PlainBits& bits, const UnitBlockStep* steps, int count, Block* blocks, int16_t* dcDifferences,
                     bool& flat);
// Adds to every sample the term of a DC coefficient of quantized value dc,
// one value for all 64 (CosTable(x, y, 0, 0) = 8), wrapping as the sum does:
// the block becomes what DecodeUnitBlocks gives for that predictor.
void AddDcTerm(Block& block, const int16_t (&quant)[8][8], int16_t dc);

}  // namespace modJPG
