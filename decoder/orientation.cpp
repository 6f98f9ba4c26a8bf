#include "decoder/orientation.h"

#include <algorithm>

#include "decoder/numeric.h"

namespace modJPG {

void Orient(int32_t& column, int32_t& row) {
  const int32_t w = ImgWidth, h = ImgHeight, c = column, r = row;
  switch (Orientation) {
    case 2: column = w - 1 - c; break;
    case 3: column = w - 1 - c; row = h - 1 - r; break;
    case 4: row = h - 1 - r; break;
    case 5: column = r; row = c; break;
    case 6: column = h - 1 - r; row = c; break;
    case 7: column = h - 1 - r; row = w - 1 - c; break;
    case 8: column = r; row = w - 1 - c; break;
    default: break;
  }
}

BlockTurn::BlockTurn(const UnitPlan& plan) : frame_(plan), box_(plan) {
  // Where a step across and a step down the frame go in the box.
  int32_t c0 = 0, r0 = 0, cAcross = 1, rAcross = 0, cDown = 0, rDown = 1;
  Orient(c0, r0);
  Orient(cAcross, rAcross);
  Orient(cDown, rDown);
  const bool transposed = rAcross != r0;
  // The box's columns run along the frame's rows where transposed.
  const bool mirrorColumns = transposed ? cDown < c0 : cAcross < c0;
  const bool mirrorRows = transposed ? rAcross < r0 : rDown < r0;
  upright_ = !transposed && !mirrorColumns && !mirrorRows;
  if (transposed) box_ = TransposedPlan(plan);
  rowsPainter_ = ChooseUnitRowsPainter(box_);
  PlaceCoefficients(transposed, mirrorColumns, mirrorRows);
  PlaceBlocks(transposed, mirrorColumns, mirrorRows);
}

// Natural position n = v * 8 + u of the frame's block: vertical frequency
// v, horizontal u, the turned block's the other way round where transposed.
void BlockTurn::PlaceCoefficients(bool transposed, bool mirrorColumns, bool mirrorRows) {
  for (int n = 0; n < 64; ++n) {
    const int v = transposed ? n % 8 : n / 8, u = transposed ? n / 8 : n % 8;
    places_[n] = static_cast<uint8_t>(v * 8 + u);
    if ((mirrorColumns && (u & 1) != 0) != (mirrorRows && (v & 1) != 0)) negated_ |= uint64_t{1} << n;
  }
  for (int k = 0; k < 64; ++k) zigzag_[k] = places_[ZigZagNatural[k]];
  for (int t = 0; t < kTableSlots; ++t) {
    for (int n = 0; n < 64; ++n) {
      const int16_t q = QuantTables[t][n / 8][n % 8];
      (&quant_[t][0][0])[places_[n]] = ((negated_ >> n) & 1) != 0 ? Wrap16(-int32_t{q}) : q;
    }
  }
}

// A part's h x v blocks lie row by row; turned, v x h where transposed.
void BlockTurn::PlaceBlocks(bool transposed, bool mirrorColumns, bool mirrorRows) {
  for (int i = 0; i < frame_.partCount; ++i) {
    const UnitPart& part = frame_.parts[i];
    const int wide = transposed ? part.v : part.h, high = transposed ? part.h : part.v;
    for (int b = 0; b < part.h * part.v; ++b) {
      int column = transposed ? b / part.h : b % part.h, row = transposed ? b % part.h : b / part.h;
      if (mirrorColumns) column = wide - 1 - column;
      if (mirrorRows) row = high - 1 - row;
      slots_[part.firstBlock + b] = static_cast<int16_t>(part.firstBlock + row * wide + column);
    }
  }
}

void BlockTurn::BoxCorner(int32_t left, int32_t top, int32_t& column, int32_t& row) const {
  int32_t c0 = left, r0 = top, c1 = left + frame_.width - 1, r1 = top + frame_.height - 1;
  Orient(c0, r0);
  Orient(c1, r1);
  column = std::min(c0, c1);
  row = std::min(r0, r1);
}

}  // namespace modJPG
