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

int Outside(const PixelRect& a, const PixelRect& b, PixelRect (&parts)[4]) {
  const PixelRect inside{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                         std::min(a.bottom, b.bottom)};
  if (inside.Empty()) {
    parts[0] = a;
    return a.Empty() ? 0 : 1;
  }
  const PixelRect candidates[4] = {{a.left, a.top, a.right, inside.top},
                                   {a.left, inside.bottom, a.right, a.bottom},
                                   {a.left, inside.top, inside.left, inside.bottom},
                                   {inside.right, inside.top, a.right, inside.bottom}};
  int count = 0;
  for (const PixelRect& part : candidates) {
    if (!part.Empty()) parts[count++] = part;
  }
  return count;
}

namespace {

// The smallest rectangle that holds both; either may be empty.
PixelRect Bounds(const PixelRect& a, const PixelRect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

}  // namespace

PersistentImage::PersistentImage(int32_t width, int32_t height, uint32_t background)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), background_(background), stride_(width_) {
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
      stored_(other.stored_),
      laidOut_(other.laidOut_) {
  if (pixels_ && !stored_.Empty()) {
    std::copy(other.pixels_.get(), other.pixels_.get() + Area(stored_.bottom, stride_), pixels_.get());
  }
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
  stored_ = {};
  MarkChanged(0, height_);
}

uint32_t* PersistentImage::Claim(PixelRect rect, bool painted) {
  if (!laidOut_) LayOut(width_, height_);
  rect = {std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, width_), std::min(rect.bottom, height_)};
  if (rect.Empty()) return pixels_.get();
  const PixelRect grown = Bounds(stored_, rect);
  PixelRect gained[4];
  const int parts = Outside(grown, stored_, gained);
  for (int i = 0; i < parts; ++i) {
    PixelRect fills[4] = {gained[i]};
    const int count = painted ? Outside(gained[i], rect, fills) : 1;
    for (int f = 0; f < count; ++f) {
      for (int32_t y = fills[f].top; y < fills[f].bottom; ++y) {
        FillPixels(pixels_.get() + Index(fills[f].left, y), static_cast<size_t>(fills[f].right - fills[f].left),
                   background_);
      }
    }
    MarkChanged(gained[i].top, gained[i].bottom);
  }
  MarkChanged(rect.top, rect.bottom);
  stored_ = grown;
  return pixels_.get();
}

void PersistentImage::TakeSize(int32_t width, int32_t height) {
  stored_.right = std::min(stored_.right, width);
  stored_.bottom = std::min(stored_.bottom, height);
  if (stored_.Empty()) stored_ = {};
  width_ = width;
  height_ = height;
  MarkChanged(0, height_);
}

void PersistentImage::LayOut(int32_t width, int32_t height) {
  const size_t n = Area(width, height);
  if (stored_.Empty()) {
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
    const int32_t keepRight = std::min(stored_.right, width);
    stored_.bottom = std::min(stored_.bottom, height);
    MoveRows(keepRight, width);
    stored_.right = keepRight;
    if (stored_.Empty()) stored_ = {};
    if (n < held_) held_ = ReallocatePixels(pixels_, held_, n);
  }
  peak_ = std::max(peak_, held_);
  stride_ = width;
  laidOut_ = true;
}

// From stride s to a wider w the rows move last first: row y's new place
// starts at y * w, no earlier than where row y - 1's old place ends, y * s
// (16 to 32767: row 1 goes from pixel 16 to pixel 32767, row 0 stays). To a
// narrower w they move first first: row y's new place ends at (y + 1) * w,
// no later than where row y + 1's old place starts.
void PersistentImage::MoveRows(int32_t keepRight, int32_t width) {
  if (keepRight <= stored_.left) return;
  const auto move = [&](int32_t y) {
    std::memmove(pixels_.get() + Area(y, width) + static_cast<size_t>(stored_.left),
                 pixels_.get() + Index(stored_.left, y), Area(keepRight - stored_.left, 1) * sizeof(uint32_t));
  };
  if (width > stride_) {
    for (int32_t y = stored_.bottom; y-- > stored_.top;) move(y);
  } else {
    for (int32_t y = stored_.top; y < stored_.bottom; ++y) move(y);
  }
}

}  // namespace platform
