// The EXIF orientation: where a stored pixel of the frame lands in the
// picture box. Positions here are (column, row), column 0 at the left.
#pragma once

#include <cstdint>

#include "decoder/picture.h"
#include "decoder/unit_layout.h"

namespace modJPG {

// Turned a quarter (orientations 5 to 8): the box is the frame's height wide.
inline bool TurnedAQuarter() { return Orientation >= 5 && Orientation <= 8; }

// Where stored pixel (column, row) of the frame lands in the box.
void Orient(int32_t& column, int32_t& row);

// A whole unit whose top-left pixel is (left, top), inside the frame and the
// box, painted from its blocks into a buffer by the vector colour path and
// stored turned into the box's stored rows. False, painting nothing, for
// the layouts that path has none for.
bool PaintTurnedUnit(const UnitPlan& plan, const Block* blocks, const BoxPixels& box, int32_t left, int32_t top);

}  // namespace modJPG
