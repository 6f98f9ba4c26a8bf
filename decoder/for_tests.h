// Entry points of the decoder that only its tests call: each stage's plain
// form, against which the tests hold the fast one.
#pragma once

#include <cstdint>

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

// The colour rows paint two rows of eight pixels at once where the
// processor has AVX2 and wide is true, else eight pixels at once; returns
// whether they paint two rows now (colour_rows.cpp).
bool UseWideColourRows(bool wide);

}  // namespace modJPG
