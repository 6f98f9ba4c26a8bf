// A progressive file that ends before its AC scans (an interrupted download,
// a cut file) holds only the DC of most blocks: painted as it stands, each
// block is a flat 8 x 8 tile. The lowest AC coefficients of such blocks are
// estimated from the DC values around them instead (the idea of ITU-T T.81
// Annex K.8, over a wider neighbourhood): the picture shows as a soft preview.
#pragma once

#include <array>
#include <cstdint>

#include "decoder/inverse_transform.h"

namespace modJPG {

// The zigzag positions estimated: 1..5, that is (row, column) (0, 1),
// (1, 0), (2, 0), (1, 1) and (0, 2) of the coefficients.
inline constexpr int kPredictedAc = 5;

// The quantized DC values of the five block rows around a row of blocks, by
// - 2 to by + 2, the nearest row standing in past an edge; as doubles, which
// hold them exactly. rows[r][i] to rows[r][i + 4] are those around block i:
// each row starts two columns before the first block, the nearest block
// standing in past an edge, and holds count + 5 values (blocks are read in
// pairs).
using DcRows = const double* [5];

// The estimates of zigzag positions 1 to kPredictedAc of one block, [k]; no
// estimate at 0, nor where the position's quantizer is 0.
using LowAcEstimates = std::array<int16_t, kPredictedAc + 1>;

// The estimates for `count` blocks in a row, each quantized by the table and
// rounded half to even.
void EstimateLowAc(const DcRows& rows, int32_t count, const int16_t (&quant)[8][8], LowAcEstimates* estimates);

// Sets each coefficient at zigzag position k (1..kPredictedAc) whose bit k
// is set in `missing` to its estimate. Positions whose quantizer is 0 are
// left alone.
void SetMissingLowAc(Coefficients& c, const LowAcEstimates& estimates, const int16_t (&quant)[8][8], unsigned missing);

}  // namespace modJPG
