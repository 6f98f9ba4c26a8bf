// A progressive file that ends before its AC scans (an interrupted download,
// a cut file) holds only the DC of most blocks: painted as it stands, each
// block is a flat 8 x 8 tile. The lowest AC coefficients of such blocks are
// estimated from the DC values around them instead (the idea of ITU-T T.81
// Annex K.8, over a wider neighbourhood): the picture shows as a soft preview.
#pragma once

#include <cstdint>

#include "decoder/inverse_transform.h"

namespace modJPG {

// The zigzag positions estimated: 1..5, that is (row, column) (0, 1),
// (1, 0), (2, 0), (1, 1) and (0, 2) of the coefficients.
inline constexpr int kPredictedAc = 5;

// The quantized DC values of a block ([2][2]) and of the 5 x 5 blocks
// around it, [row][column]; past the frame's edges the nearest block stands in.
using DcNeighbourhood = int32_t[5][5];

// Sets each coefficient at zigzag position k (1..kPredictedAc) whose bit k
// is set in `missing` to its estimate, quantized by the block's table and
// rounded half to even. Positions whose quantizer is 0 are left alone.
void PredictLowAc(Coefficients& c, const DcNeighbourhood& dc, const int16_t (&quant)[8][8], unsigned missing);

}  // namespace modJPG
