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
using UnitRowsPainter = void (*)(const UnitPlan& plan, const Block* blocks, uint32_t* rows, int32_t stride);

// The painter for units laid out as plan, chosen once a scan: none for the
// layouts it has no path for, whose pixels are painted one by one.
UnitRowsPainter ChooseUnitRowsPainter(const UnitPlan& plan);

}  // namespace modJPG
