// Entry points of the decoder that only its tests call: each stage's plain
// form, against which the tests hold the fast one.
#pragma once

#include <cstdint>

#include "decoder/inverse_transform.h"
#include "decoder/modjpg_state.h"

namespace modJPG {

// Reads and transforms one block, starting from the bit reader and ending
// there (block_decoding.cpp).
void DecodeBlock(Block& out, const HuffEntry (*dcTables)[256], int16_t dcTable, const HuffEntry (*acTables)[256],
                 int16_t acTable, const int16_t (*quantTables)[8][8], int16_t quantTable, int16_t& dcPred,
                 int16_t levelShift);

// YCbCrToRGB through offsets of the chroma samples in integers, the same
// results for every input (colour.cpp).
void ConvertYCbCr(int16_t y, int16_t cb, int16_t cr, int32_t& red, int32_t& green, int32_t& blue);

// Red, green and blue of YCbCrToRGB as Y plus an offset that depends on the
// chroma samples only, for sixteen pairs, as the colour rows work them out;
// tie[i] is set (-1) where green's exact value can fall on a half, and the
// pixel needs YCbCrToRGB itself (colour_rows.cpp).
void ChromaOffsets(const int16_t* cb, const int16_t* cr, int16_t* red, int16_t* green, int16_t* blue, int16_t* tie);

// The stages that work 256 bits at a time where the processor has AVX2
// (wide_vectors.h) do so while wide is true, and take their 128-bit or
// scalar path otherwise; returns whether they work 256 bits at a time now
// (wide_vectors.cpp).
bool UseWideVectors(bool wide);

// The zigzag positions of the block's non-zero coefficients, bit k for
// position k (progressive_blocks.cpp).
uint64_t NonZeroInZigZag(const Coefficients& c);

}  // namespace modJPG
