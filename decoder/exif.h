// The EXIF orientation of an APP1 segment.
#pragma once

#include <cstdint>

namespace modJPG {

// The orientation tag's value; the cursor stands on the segment's length
// field and is left anywhere inside the segment.
int16_t ReadExifOrientation();

}  // namespace modJPG
