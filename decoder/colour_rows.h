// The vector colour path: whole units painted straight into the rows of the
// picture box's image, eight pixels at a time (two rows of eight where the
// processor has AVX2), with the same colours as pixel-by-pixel painting
// (colour.h).
#pragma once

#include <cstdint>

#include "decoder/unit_layout.h"

namespace modJPG {

// Paints a whole unit from its blocks (plan's parts index them) into
// plan.height rows of plan.width pixels (0xFFRRGGBB), stride pixels apart.
// Returns false, painting nothing, for the layouts it has no path for: then
// each pixel is painted on its own.
bool PaintUnitRows(const UnitPlan& plan, const Block* blocks, uint32_t* rows, int32_t stride);

}  // namespace modJPG
