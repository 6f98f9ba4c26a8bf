// The fixed tables, built afresh for every decode: the cosine products of
// the inverse transform and the zigzag order.
#pragma once

#include <cstdint>

#include "decoder/modjpg_state.h"

namespace modJPG {

void BuildTables();

// The row and column of zigzag position ZigZagPos, which moves on. The
// cursor is 8-bit and wraps; its users keep it within 0..63 when they call,
// and the mask keeps even a stray call inside the tables.
inline void NextZigZag(uint8_t& row, uint8_t& col) {
  const int at = ZigZagPos & 63;
  row = static_cast<uint8_t>(ZigZagRow[at]);
  col = static_cast<uint8_t>(ZigZagCol[at]);
  ZigZagPos = static_cast<uint8_t>(ZigZagPos + 1);
}

}  // namespace modJPG
