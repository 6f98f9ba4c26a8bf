// A sequential scan that holds every component of a one- or three-component
// frame, painted as it is decoded.
#pragma once

#include "platform/gdi.h"
#include "platform/picture_box.h"

namespace modJPG {

// Decodes the current scan unit by unit, paints every pixel inside the
// frame, and after each band shows the picture and yields.
void PaintScan(platform::PictureBox& Target, platform::HDC& TargetDC);

}  // namespace modJPG
