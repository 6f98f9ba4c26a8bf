// The picture: the box sized to the frame, each unit's pixels painted into
// it (turned by the orientation), and the band's end shown.
#pragma once

#include <cstdint>
#include <span>

#include "decoder/orientation.h"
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

// Stores the box's pixels that the frame's rows [top, top + height) land
// in, turned as the orientation turns them, and marks their rows changed;
// false where the box has no image of its own (then nothing is painted).
// Every pixel of those frame rows must be painted before the box is read
// again: they get no background first.
bool StoreFrameRows(platform::HDC dc, int32_t top, int32_t height, BoxPixels& box);

// The box's memory behind the frame's rows [top, top + height), turned as
// the orientation turns them (all of the box's rows, turned a quarter), so
// that a worker can populate its pages (PopulatePages,
// platform/large_buffer.h) before the rows are stored; empty where the box
// has no image of its own or its pixels are not laid out yet.
std::span<uint32_t> FrameRowsMemory(platform::HDC dc, int32_t top, int32_t height);

// Paints the frame's unit whose top-left pixel is (left, top) from its
// blocks, turned as `turn` turns them (in the turned unit's order), into
// stored pixels of the box; pixels past the frame's right or bottom edge are
// not painted. flat: every block of the unit is flat, so that where each
// component's blocks share one level, the unit is one colour and is filled
// as such.
void PaintUnitInto(const BlockTurn& turn, const Block* blocks, const BoxPixels& box, int32_t left, int32_t top,
                   bool flat);

// A sequential scan's bands painted unit by unit, left to right, on one
// thread. A band's pixels in the box (its rows upright or mirrored, a strip
// of columns turned a quarter) are stored without the background first,
// which would be one more pass over the whole picture for pixels about to
// be painted: where the units left unpainted (an interval given up, the
// data ended inside the band) lie in pixels not stored before, they get the
// background as the band closes, before anything can show it; where stored
// before (an earlier scan of the picture painted them) they keep what they
// hold.
class BandPainter {
 public:
  BandPainter(const BlockTurn& turn, platform::HDC& dc) : turn_(turn), plan_(turn.Frame()), dc_(dc) {}
  BandPainter(const BandPainter&) = delete;
  BandPainter& operator=(const BandPainter&) = delete;
  ~BandPainter() { Close(); }

  // Paints unit (ux, uy) from UnitBlocks; units come left to right, band
  // after band.
  void Paint(int32_t ux, int32_t uy, bool flat);
  // Gives the open band's units not painted the background: at the band's
  // end, and where the walk stops.
  void Close();

 private:
  void FillBackground(int32_t fromUnit, int32_t toUnit);

  const BlockTurn& turn_;
  const UnitPlan& plan_;
  platform::HDC& dc_;
  BoxPixels box_{};
  int32_t row_ = -1;  // the band open, -1 for none
  int32_t next_ = 0;  // its first unit neither painted nor filled
  platform::PixelRect storedBefore_;  // the box's pixels stored before the band opened
};

// Fills the frame's pixels [left, left + width) x [top, top + height), as
// far as they lie inside the frame, with one colour, where the orientation
// puts them.
void FillFrameRect(platform::HDC dc, int32_t left, int32_t top, int32_t width, int32_t height,
                   platform::COLORREF colour);

// After each band: show it, take the device context afresh, yield.
void EndBand(platform::PictureBox& Target, platform::HDC& TargetDC);

}  // namespace modJPG
