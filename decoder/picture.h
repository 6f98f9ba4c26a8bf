// The picture: the box sized to the frame, each unit's pixels painted into
// it (turned by the orientation), and the band's end shown.
#pragma once

#include <cstdint>

#include "decoder/unit_layout.h"
#include "platform/gdi.h"
#include "platform/picture_box.h"

namespace modJPG {

// Moves the picture box to the top-left corner and gives it the frame's
// size, turned as the orientation turns it.
void SizeTarget(platform::PictureBox& Target);

// Paints the unit whose top-left pixel is (left, top) from UnitBlocks;
// pixels past the frame's right or bottom edge are not painted. flat: every
// block of the unit is flat, so that where each component's blocks share
// one level, the unit is one colour and is filled as such.
void PaintUnit(const UnitPlan& plan, platform::HDC dc, int32_t left, int32_t top, bool flat = false);

// Fills the frame's pixels [left, left + width) x [top, top + height), as
// far as they lie inside the frame, with one colour, where the orientation
// puts them.
void FillFrameRect(platform::HDC dc, int32_t left, int32_t top, int32_t width, int32_t height,
                   platform::COLORREF colour);

// After each band: show it, take the device context afresh, yield.
void EndBand(platform::PictureBox& Target, platform::HDC& TargetDC);

}  // namespace modJPG
