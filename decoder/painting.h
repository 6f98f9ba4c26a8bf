// Shared by the two ways a picture reaches the screen (a scan painted as it
// is decoded, and a frame painted from its stored coefficients): how a unit's
// blocks map to pixels, the colour models, and where a pixel lands once the
// EXIF orientation is applied.
#pragma once

#include "decoder/stages.h"

namespace modJPG {

enum class ColourModel { Grey, YCbCr, RGB, CMYK, YCCK };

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
};

// The frame's components the decoder keeps: at most kMaxComponents.
int16_t KnownComponents();
// The frame's colour model, from its component count, identifiers and the
// Adobe transform.
ColourModel FrameColourModel();
// The largest sampling factors of the frame.
int16_t MaxH();
int16_t MaxV();

// Units of the current scan: one block for a one-component scan, otherwise
// the scan's components in scan order.
UnitPlan PlanScanUnits();
// Units of the whole frame, components in frame order.
UnitPlan PlanFrameUnits();

// Moves the picture box to the top-left corner and gives it the frame's
// size, turned as the orientation turns it.
void SizeTarget(platform::PictureBox& Target);

// Paints the unit whose top-left pixel is (x, y) from UnitBlocks; pixels
// past the frame's right or bottom edge are not painted. flat: every block
// of the unit is flat, so that where each component's blocks share one
// level, the unit is one colour and is filled as such.
void PaintUnit(const UnitPlan& plan, platform::HDC dc, int32_t x, int32_t y, bool flat = false);

// The colour of a pixel whose samples, by colour role, are s.
platform::COLORREF ColourOfSamples(ColourModel model, const int16_t (&s)[kMaxComponents]);

// Fills the frame's pixels [x, x + width) x [y, y + height), as far as they
// lie inside the frame, with one colour, where the orientation puts them.
void FillFrameRect(platform::HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, platform::COLORREF colour);

// YCbCrToRGB through offsets of the chroma samples in integers; the same
// results for every input.
void ConvertYCbCr(int16_t y, int16_t cb, int16_t cr, int32_t& red, int32_t& green, int32_t& blue);

// After each band: show it, take the device context afresh, yield.
void EndBand(platform::PictureBox& Target, platform::HDC& TargetDC);

}  // namespace modJPG
