// The EXIF orientation: where a stored pixel of the frame lands in the
// picture box, and how the frame's blocks are turned to land there.
// Positions here are (column, row), column 0 at the left.
#pragma once

#include <cstdint>

#include "decoder/colour_rows.h"
#include "decoder/modjpg_state.h"
#include "decoder/unit_layout.h"

namespace modJPG {

// Turned a quarter (orientations 5 to 8): the box is the frame's height wide.
inline bool TurnedAQuarter() { return Orientation >= 5 && Orientation <= 8; }

// Where stored pixel (column, row) of the frame lands in the box.
void Orient(int32_t& column, int32_t& row);

// The frame's units as they land in the box: each block turned as the
// orientation turns the picture by its coefficients, before the inverse
// transform, so that every unit is painted into the box as an upright one.
// A sample's terms in the turned block are exactly those of its place in
// the upright block: the cosine products are the same with rows and
// columns swapped, and change sign with the column mirrored where u is odd,
// with the row mirrored where v is odd (they are rounded half to even,
// which is symmetric about 0). So each coefficient moves to its turned place
// and is negated where the mirror changes its terms' sign: -c x p and
// c x -p wrap to the same 16 bits. Upright, nothing moves.
class BlockTurn {
 public:
  // The turn of the current Orientation for units laid out as plan.
  explicit BlockTurn(const UnitPlan& plan);

  // The unit as the frame holds it, and as it lands in the box.
  const UnitPlan& Frame() const { return frame_; }
  const UnitPlan& Box() const { return box_; }
  // Zigzag index -> place of the coefficient in the turned block.
  const uint8_t* ZigZagPlaces() const { return zigzag_; }
  // Each table's quantizers at the turned places, negated where the turn
  // changes the sign of the terms.
  const int16_t (*Quantizers() const)[8][8] { return quant_; }
  // The place in the turned block of each natural position n, and bit n
  // set where the value at n is negated there.
  const uint8_t* Places() const { return places_; }
  uint64_t Negated() const { return negated_; }
  bool Upright() const { return upright_; }
  // How a whole unit of Box() is painted into the box's rows; none where its
  // pixels are painted one by one.
  UnitRowsPainter RowsPainter() const { return rowsPainter_; }
  // Where block b of the unit in the frame (UnitBlocks' order: part by part,
  // row by row within a part) lies among the turned unit's blocks.
  int16_t Slot(int b) const { return slots_[b]; }
  // The box's column and row of the top-left pixel of the frame's unit
  // whose top-left pixel is (left, top), turned; outside the box for a unit
  // that runs past the frame's right or bottom edge on a mirrored side.
  void BoxCorner(int32_t left, int32_t top, int32_t& column, int32_t& row) const;

 private:
  void PlaceCoefficients(bool transposed, bool mirrorColumns, bool mirrorRows);
  void PlaceBlocks(bool transposed, bool mirrorColumns, bool mirrorRows);

  UnitPlan frame_;
  UnitPlan box_;
  bool upright_ = true;
  UnitRowsPainter rowsPainter_ = nullptr;
  uint8_t places_[64] = {};
  uint64_t negated_ = 0;
  uint8_t zigzag_[64] = {};
  int16_t quant_[kTableSlots][8][8] = {};
  int16_t slots_[kMaxFrameUnitBlocks] = {};
};

}  // namespace modJPG
