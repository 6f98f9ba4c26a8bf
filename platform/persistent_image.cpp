#include "platform/persistent_image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform {
namespace {

size_t Area(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// Bytes for n pixels (at least one); std::bad_alloc where they overflow.
size_t BytesFor(size_t n) {
  if (n > std::numeric_limits<size_t>::max() / sizeof(uint32_t)) throw std::bad_alloc();
  return std::max<size_t>(n, 1) * sizeof(uint32_t);
}

// Grows or shrinks the buffer, which holds `held` pixels, to n, keeping its
// first pixels; returns how many it holds now. realloc moves a large buffer
// by remapping its pages, so the old and the new buffer are never held side
// by side. A failed growth throws std::bad_alloc and leaves the buffer as it
// was; a failed shrink keeps it whole.
size_t ReallocatePixels(PixelBuffer& pixels, size_t held, size_t n) {
  void* resized = std::realloc(pixels.get(), BytesFor(n));
  if (resized == nullptr) {
    if (n > held) throw std::bad_alloc();
    return held;
  }
  static_cast<void>(pixels.release());
  pixels.reset(static_cast<uint32_t*>(resized));
  return n;
}

}  // namespace

void FillPixels(uint32_t* pixels, size_t n, uint32_t colour) {
  using Eight = uint32_t __attribute__((vector_size(32)));
  const Eight eight = Eight{} + colour;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(pixels + i, &eight, sizeof eight);
  for (; i < n; ++i) pixels[i] = colour;
}

PixelBuffer AllocatePixels(size_t n) { return AllocateLargeArray<uint32_t>(std::max<size_t>(n, 1)); }

PersistentImage::PersistentImage(int32_t width, int32_t height, uint32_t background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      background_(background),
      stride_(width_),
      storedWidth_(width_) {
  MarkChanged(0, height_);
}

PersistentImage::PersistentImage(const PersistentImage& other)
    : width_(other.width_),
      height_(other.height_),
      background_(other.background_),
      pixels_(other.pixels_ ? AllocatePixels(other.held_) : nullptr),
      held_(pixels_ ? other.held_ : 0),
      peak_(held_),
      stride_(other.stride_),
      storedWidth_(other.storedWidth_),
      stored_(other.stored_),
      laidOut_(other.laidOut_) {
  if (pixels_) std::copy(other.pixels_.get(), other.pixels_.get() + Area(stored_, stride_), pixels_.get());
}

PersistentImage& PersistentImage::operator=(const PersistentImage& other) {
  if (this != &other) *this = PersistentImage(other);
  return *this;
}

void PersistentImage::Resize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  TakeSize(width, height);
  laidOut_ = false;
}

void PersistentImage::ResizeAndAllocate(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_ && laidOut_) return;
  LayOut(width, height);
  TakeSize(width, height);
}

void PersistentImage::Clear() {
  stored_ = 0;
  MarkChanged(0, height_);
}

void PersistentImage::TakeSize(int32_t width, int32_t height) {
  storedWidth_ = std::min(storedWidth_, width);
  stored_ = storedWidth_ == 0 ? 0 : std::min(stored_, height);
  width_ = width;
  height_ = height;
  MarkChanged(0, height_);
}

void PersistentImage::LayOut(int32_t width, int32_t height) {
  const size_t n = Area(width, height);
  if (stored_ == 0) {
    // Nothing stored, nothing to keep: the old buffer goes before the new
    // one comes (and if none comes, the next write lays the pixels out).
    if (held_ != n) {
      pixels_.reset();
      held_ = 0;
      laidOut_ = false;
      pixels_ = AllocatePixels(n);
      held_ = n;
    }
  } else {
    if (n > held_) held_ = ReallocatePixels(pixels_, held_, n);
    const int32_t keepWidth = std::min(storedWidth_, width);
    MoveRows(keepWidth == 0 ? 0 : std::min(stored_, height), keepWidth, width);
    if (n < held_) held_ = ReallocatePixels(pixels_, held_, n);
  }
  peak_ = std::max(peak_, held_);
  stride_ = width;
  storedWidth_ = width;
  laidOut_ = true;
}

// From stride s to a wider w the rows move last first: row y's new place
// starts at y * w, no earlier than where row y - 1's old place ends, y * s
// (16 to 32767: row 1 goes from pixel 16 to pixel 32767, row 0 stays). To a
// narrower w they move first first: row y's new place ends at (y + 1) * w,
// no later than where row y + 1's old place starts.
void PersistentImage::MoveRows(int32_t rows, int32_t keepWidth, int32_t width) {
  const auto move = [&](int32_t y) {
    uint32_t* row = pixels_.get() + Area(y, width);
    std::memmove(row, pixels_.get() + Area(y, stride_), Area(keepWidth, 1) * sizeof(uint32_t));
    FillPixels(row + keepWidth, static_cast<size_t>(width - keepWidth), background_);
  };
  if (width > stride_) {
    for (int32_t y = rows; y-- > 0;) move(y);
  } else {
    for (int32_t y = 0; y < rows; ++y) move(y);
  }
  stored_ = rows;
}

void PersistentImage::StoreBackground(int32_t bottom) {
  FillPixels(pixels_.get() + Area(stored_, width_), Area(bottom - stored_, width_), background_);
  stored_ = bottom;
}

}  // namespace platform
