// Unit layout: how the blocks of a minimum coded unit map to its pixels, for
// a scan painted as it is decoded and for a frame painted from its stored
// coefficients.
#pragma once

#include <cstdint>

#include "decoder/colour.h"
#include "decoder/modjpg_state.h"

namespace modJPG {

// The largest unit: 4 x 4 blocks.
inline constexpr int kMaxUnitSize = 32;

// One component's share of a unit: h x v blocks from UnitBlocks[firstBlock]
// on, row by row, each of its samples covering sx x sy pixels. The sample
// for unit pixel (r, c) lies rowOffset[r] + colOffset[c] samples behind the
// first block's first sample.
struct UnitPart {
  int16_t frame;  // index into FrameComponents
  int16_t levelShift;
  int firstBlock;
  int h, v;
  int sx, sy;
  int16_t rowOffset[kMaxUnitSize];
  int16_t colOffset[kMaxUnitSize];
};

// A unit of width x height pixels. Greyscale and one-component scans are one
// 8x8 block per unit. Otherwise each component is laid out from its own
// sampling factors: luminance 2x1 with chrominance 1x1 gives a 16 x 8 unit of
// Y1 Y2 Cb Cr, each chrominance sample covering 2 x 1 pixels.
struct UnitPlan {
  ColourModel model;
  int width, height;
  int partCount;
  UnitPart parts[kMaxComponents];  // in decoding order
  int byRole[kMaxComponents];      // the part of each colour role (Y, Cb, Cr, K; R, G, B; C, M, Y, K)

  // Units in a row across the frame, and rows of units down it.
  int32_t Across() const { return (ImgWidth + width - 1) / width; }
  int32_t Down() const { return (ImgHeight + height - 1) / height; }
};

// Units of the current scan: one block for a one-component scan, otherwise
// the scan's components in scan order.
UnitPlan PlanScanUnits();
// Units of the whole frame, components in frame order.
UnitPlan PlanFrameUnits();
// The same units with rows and columns swapped: each part's blocks and
// factors, and the unit's width and height.
UnitPlan TransposedPlan(const UnitPlan& plan);

}  // namespace modJPG
