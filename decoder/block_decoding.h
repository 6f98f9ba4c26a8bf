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
// UnitBlocks, its component's place in the scan (for the DC predictor) and
// tables, and its level shift.
struct UnitBlockStep {
  int16_t block, component, dcTable, acTable, quantTable, levelShift;
};
// DecodeBlock for each of a unit's blocks in turn, the plain bits held in
// registers from the first block to the last. True where every block is
// flat (no AC coefficient).
bool DecodeUnitBlocks(PlainBits& bits, const UnitBlockStep* steps, int count, int16_t* pred);

}  // namespace modJPG
