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

// Rows from StoredRows() down are the background and not stored yet: a new
// size or a Clear costs nothing for the area it gives the background, and a
// decode, which writes from the top down, stores the background into its
// rows just before it paints them, while they are in cache, or not at all
// where it paints every pixel of them (RowsForPainting).
//
// A new size takes no memory either until the pixels are laid out for it,
// when rows are next written or by ResizeAndAllocate: until then the stored
// rows keep the layout they had, and only their first StoredWidth() pixels
// are theirs. So a picture box sized width first and height second, from a
// tall picture to a wide one (16 x 32767, then 32767 x 16), never holds
// the 32767 x 32767 pixels it measures in between. The image holds one
// buffer at a time: laying out a new size frees the old buffer first when
// nothing is stored, and otherwise moves the stored rows within the buffer,
// grown or shrunk by realloc.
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
  int32_t StoredRows() const { return stored_; }
  // The stored rows: StoredRows() rows of StoredWidth() pixels, Stride()
  // pixels apart; the rest of the image is the background. StoredWidth() is
  // Width() except while a new size waits for its layout.
  const uint32_t* Pixels() const { return pixels_.get(); }
  int32_t StoredWidth() const { return storedWidth_; }
  int32_t Stride() const { return stride_; }
  uint32_t Pixel(int32_t x, int32_t y) const {
    return y < stored_ && x < storedWidth_ ? pixels_[Index(x, y)] : background_;
  }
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

  // Row top, to write rows [top, bottom) (within the image) directly: those
  // not stored yet are given the background first, and all are marked as
  // changed. Lays the pixels out for the image's size first where a resize
  // has not (std::bad_alloc where there is no room).
  uint32_t* RowsForWriting(int32_t top, int32_t bottom) {
    if (!laidOut_) LayOut(width_, height_);
    if (bottom > stored_) StoreBackground(std::min(bottom, height_));
    MarkChanged(top, bottom);
    return pixels_.get() + Index(0, top);
  }

  // Row top, to paint rows [top, bottom) (within the image) whole: as
  // RowsForWriting, but rows from top on that are not stored yet are not
  // given the background first, since every pixel of them is painted
  // before the image is read again.
  uint32_t* RowsForPainting(int32_t top, int32_t bottom) {
    if (!laidOut_) LayOut(width_, height_);
    if (top > stored_) StoreBackground(std::min(top, height_));
    stored_ = std::max(stored_, std::min(bottom, height_));
    MarkChanged(top, bottom);
    return pixels_.get() + Index(0, top);
  }

  // The rows from StoredRows() to bottom (within the image), counted as
  // stored and marked as changed but not given the background: the caller
  // gives it to them (on several threads, where a picture turned or upside
  // down stores most of its rows at its first band) before the image is
  // read again. Lays the pixels out first as RowsForWriting does. Empty
  // where they are stored already.
  std::span<uint32_t> RowsForBackground(int32_t bottom) {
    if (!laidOut_) LayOut(width_, height_);
    bottom = std::min(bottom, height_);
    if (bottom <= stored_) return {};
    const std::span<uint32_t> rows(pixels_.get() + Index(0, stored_),
                                   static_cast<size_t>(bottom - stored_) * static_cast<size_t>(stride_));
    MarkChanged(stored_, bottom);
    stored_ = bottom;
    return rows;
  }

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
  // Takes width x height as the size, keeping what lies inside both sizes.
  void TakeSize(int32_t width, int32_t height);
  // Lays the pixels out for width x height, keeping the stored pixels that
  // lie inside it; the image's size is not changed. Throws std::bad_alloc,
  // with nothing changed, where there is no room.
  void LayOut(int32_t width, int32_t height);
  // Moves the first `rows` stored rows, keepWidth pixels of each, to a
  // stride of `width`, with the background right of them; they become the
  // stored rows. The buffer holds them at either stride.
  void MoveRows(int32_t rows, int32_t keepWidth, int32_t width);
  // Stores the background into the rows from StoredRows() to bottom.
  void StoreBackground(int32_t bottom);

  int32_t width_;
  int32_t height_;
  uint32_t background_;
  PixelBuffer pixels_;
  size_t held_ = 0;
  size_t peak_ = 0;
  int32_t stride_ = 0;
  int32_t storedWidth_ = 0;
  int32_t stored_ = 0;
  // The buffer is laid out for the image's size: Stride() and StoredWidth()
  // are Width(), and it holds at least Width() x Height() pixels.
  bool laidOut_ = false;
  Rows changed_ = {INT32_MAX, INT32_MIN};
};

}  // namespace platform
