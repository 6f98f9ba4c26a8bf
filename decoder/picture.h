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

// The picture box's pixels as units are painted into them: its image's
// rows, row 0 first, `stride` pixels apart. Painting into them changes
// nothing else of the box, so that it can go on on any thread while the box
// is left alone; the rows a unit lands in must have been stored first.
struct BoxPixels {
  uint32_t* pixels;
  int32_t width, height, stride;
};

// Stores the box's rows that the frame's rows [top, top + height) land in,
// turned as the orientation turns them, and marks them changed; false where
// the box has no image of its own (then nothing is painted). paintedWhole:
// every pixel of those frame rows is painted before the box is read again,
// so that, upright, they need no background first.
bool StoreFrameRows(platform::HDC dc, int32_t top, int32_t height, BoxPixels& box, bool paintedWhole = false);

// Paints the unit whose top-left pixel is (left, top) from its blocks into
// stored rows of the box; pixels past the frame's right or bottom edge are
// not painted. flat: every block of the unit is flat, so that where each
// component's blocks share one level, the unit is one colour and is filled
// as such.
void PaintUnitInto(const UnitPlan& plan, const Block* blocks, const BoxPixels& box, int32_t left, int32_t top,
                   bool flat);

// The same from UnitBlocks into the box behind dc, its rows stored first.
void PaintUnit(const UnitPlan& plan, platform::HDC dc, int32_t left, int32_t top, bool flat = false);

// Fills the frame's pixels [left, left + width) x [top, top + height), as
// far as they lie inside the frame, with one colour, where the orientation
// puts them.
void FillFrameRect(platform::HDC dc, int32_t left, int32_t top, int32_t width, int32_t height,
                   platform::COLORREF colour);

// After each band: show it, take the device context afresh, yield.
void EndBand(platform::PictureBox& Target, platform::HDC& TargetDC);

}  // namespace modJPG
