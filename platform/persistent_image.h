// The pixels behind a picture box: a width x height buffer of 0xFFRRGGBB
// words, row by row from the top. The layout is the one Qt's
// QImage::Format_RGB32 uses, so the viewer can show the buffer without a copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/large_buffer.h"

namespace platform {

// The desktop's application-workspace colour, RGB(171, 171, 171): the
// background of the window and of the picture box.
inline constexpr uint32_t kWorkspaceRgb = 0xFFABABABu;

using PixelBuffer = LargeBuffer<uint32_t>;
// Room for n pixels, not initialised; throws std::bad_alloc where there is
// none. A picture turned a quarter writes a few pixels to every row of it at
// each band, a page apart: huge pages (from half a megapixel) spare it most
// of the misses in the page tables too.
PixelBuffer AllocatePixels(size_t n);

// Sets n pixels to one colour, eight to a store where it can.
void FillPixels(uint32_t* pixels, size_t n, uint32_t colour);

// A rectangle of an image: columns [left, right), rows [top, bottom).
struct PixelRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left >= right || top >= bottom; }
  bool Holds(int32_t x, int32_t y) const { return x >= left && x < right && y >= top && y < bottom; }
  bool operator==(const PixelRect&) const = default;
};

// The parts of a that lie outside b, as up to four rectangles (the rows
// above b, those below, and left and right of b in its rows); returns how
// many.
int Outside(const PixelRect& a, const PixelRect& b, PixelRect (&parts)[4]);

// The image stores the pixels of one rectangle (Stored()); every pixel
// outside it is the background, not stored: a new size or a Clear costs
// nothing for the area it gives the background. A decode grows the
// rectangle band by band from the side its picture is painted from (the
// top upright, the bottom upside down, the right or the left turned a
// quarter): the pixels the rectangle gains get the background just before
// the band paints them, or not at all where the band paints every one of
// them (ForPainting).
//
// A new size takes no memory either until the pixels are laid out for it,
// when pixels are next claimed or by ResizeAndAllocate: until then the
// stored rectangle keeps the layout it had, clipped to the new size. So a
// picture box sized width first and height second, from a tall picture to
// a wide one (16 x 32767, then 32767 x 16), never holds the 32767 x 32767
// pixels it measures in between. The image holds one buffer at a time:
// laying out a new size frees the old buffer first when nothing is stored,
// and otherwise moves the stored rows within the buffer, grown or shrunk by
// realloc.
class PersistentImage {
 public:
  PersistentImage(int32_t width, int32_t height, uint32_t background);
  PersistentImage(const PersistentImage& other);
  PersistentImage& operator=(const PersistentImage& other);
  PersistentImage(PersistentImage&&) noexcept = default;
  PersistentImage& operator=(PersistentImage&&) noexcept = default;
  ~PersistentImage() = default;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t Background() const { return background_; }
  // The stored pixels: those of Stored(), pixel (x, y) at Pixels()[y *
  // Stride() + x]; the rest of the image is the background.
  PixelRect Stored() const { return stored_; }
  const uint32_t* Pixels() const { return pixels_.get(); }
  int32_t Stride() const { return stride_; }
  uint32_t Pixel(int32_t x, int32_t y) const { return stored_.Holds(x, y) ? pixels_[Index(x, y)] : background_; }
  // The pixels allocated now, and the most allocated at any time.
  size_t HeldPixels() const { return held_; }
  size_t PeakHeldPixels() const { return peak_; }

  // New size; pixels inside both sizes keep their colour, new area takes the
  // background. Negative sizes count as 0. Allocates nothing.
  void Resize(int32_t width, int32_t height);
  // The same, with the pixels laid out for the new size at once: throws
  // std::bad_alloc where there is no room, leaving the image as it was.
  void ResizeAndAllocate(int32_t width, int32_t height);
  void Clear();

  // Pixel (0, 0), to write the pixels of `rect` (clipped to the image)
  // directly, Stride() apart by row: the stored rectangle grows to take them
  // in, the pixels it gains get the background first, and their rows are
  // marked as changed. Lays the pixels out for the image's size first where
  // a resize has not (std::bad_alloc where there is no room).
  uint32_t* ForWriting(const PixelRect& rect) { return Claim(rect, false); }
  // As ForWriting, but the pixels of `rect` itself not stored yet are not
  // given the background first, since every one of them is painted before
  // the image is read again.
  uint32_t* ForPainting(const PixelRect& rect) { return Claim(rect, true); }
  // Row top, to write rows [top, bottom) (within the image) whole, as
  // ForWriting.
  uint32_t* RowsForWriting(int32_t top, int32_t bottom) { return ForWriting({0, top, width_, bottom}) + Index(0, top); }

  // Rows [top, bottom) of the pixels laid out for the image's size, for
  // PopulatePages on another thread, which writes no pixel: it may run
  // while other rows are written or read, but not while the image is
  // resized or cleared. None where the size has no layout yet. Nothing is
  // stored or marked.
  std::span<uint32_t> RowsToPopulate(int32_t top, int32_t bottom) {
    if (!laidOut_) return {};
    top = std::clamp(top, 0, height_);
    bottom = std::clamp(bottom, top, height_);
    return {pixels_.get() + Index(0, top), static_cast<size_t>(bottom - top) * static_cast<size_t>(stride_)};
  }

  // Ignores a pixel outside the image, as GDI does.
  void Set(int32_t x, int32_t y, uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) RowsForWriting(y, y + 1)[x] = rgb;
  }

  // The rows written since they were last taken, so that the screen shows
  // only what changed. A resize or Clear marks every row.
  struct Rows {
    int32_t top, bottom;  // [top, bottom), empty when top >= bottom
  };
  Rows TakeChangedRows() {
    const Rows rows = changed_;
    changed_ = {INT32_MAX, INT32_MIN};
    return rows;
  }

 private:
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(stride_) + static_cast<size_t>(x);
  }
  void MarkChanged(int32_t top, int32_t bottom) {
    changed_.top = std::min(changed_.top, top);
    changed_.bottom = std::max(changed_.bottom, bottom);
  }
  // Grows the stored rectangle to take in `rect`, giving the background to
  // the pixels it gains (but those of rect where painted); returns Pixels().
  uint32_t* Claim(PixelRect rect, bool painted);
  // Takes width x height as the size, keeping what lies inside both sizes.
  void TakeSize(int32_t width, int32_t height);
  // Lays the pixels out for width x height, keeping the stored pixels that
  // lie inside it; the image's size is not changed. Throws std::bad_alloc,
  // with nothing changed, where there is no room.
  void LayOut(int32_t width, int32_t height);
  // Moves the stored rectangle's rows, their first keepRight columns, from
  // Stride() to a stride of `width`. The buffer holds them at either stride.
  void MoveRows(int32_t keepRight, int32_t width);

  int32_t width_;
  int32_t height_;
  uint32_t background_;
  PixelBuffer pixels_;
  size_t held_ = 0;
  size_t peak_ = 0;
  int32_t stride_ = 0;
  PixelRect stored_;
  // The buffer is laid out for the image's size: Stride() is Width(), and
  // it holds at least Width() x Height() pixels.
  bool laidOut_ = false;
  Rows changed_ = {INT32_MAX, INT32_MIN};
};

}  // namespace platform
