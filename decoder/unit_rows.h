// Whole units painted straight into the rows of the picture box's image,
// eight pixels at a time, with the same colours as pixel-by-pixel painting.
#pragma once

#include <cstdint>

#include "decoder/painting.h"

namespace modJPG {

// Paints a whole unit from UnitBlocks into plan.height rows of plan.width
// pixels (0xFFRRGGBB), stride pixels apart. Returns false, painting nothing,
// for the layouts it has no path for: then each pixel is painted on its own.
bool PaintUnitRows(const UnitPlan& plan, uint32_t* rows, int32_t stride);

// Red, green and blue of YCbCrToRGB as Y plus an offset that depends on the
// chroma samples only, for eight pairs at once; tie[i] is set (-1) where green's
// exact value can fall on a half, and the pixel needs YCbCrToRGB itself.
void ChromaOffsets(const int16_t* cb, const int16_t* cr, int16_t* red, int16_t* green, int16_t* blue, int16_t* tie);

// Green where its exact value is a tie: YCbCrToRGB's doubles, rounded and
// clamped.
int32_t TieGreen(int16_t y, int16_t cb, int16_t cr);

}  // namespace modJPG
