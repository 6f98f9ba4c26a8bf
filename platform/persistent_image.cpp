#include "platform/persistent_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace platform {
namespace {

size_t Area(int32_t width, int32_t height) { return static_cast<size_t>(width) * static_cast<size_t>(height); }

// Sets n pixels to one colour, eight to a store where it can.
void FillPixels(uint32_t* pixels, size_t n, uint32_t colour) {
  using Eight = uint32_t __attribute__((vector_size(32)));
  const Eight eight = Eight{} + colour;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) std::memcpy(pixels + i, &eight, sizeof eight);
  for (; i < n; ++i) pixels[i] = colour;
}

}  // namespace

void FreePixels::operator()(uint32_t* pixels) const { std::free(pixels); }

PixelBuffer AllocatePixels(size_t n) {
  constexpr size_t kHugePage = size_t{2} << 20;
  if (n > std::numeric_limits<size_t>::max() / sizeof(uint32_t) - kHugePage) throw std::bad_alloc();
  const size_t bytes = std::max<size_t>(n, 1) * sizeof(uint32_t);
  void* pixels = nullptr;
  if (bytes >= 4 * kHugePage) {
    const size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    pixels = std::aligned_alloc(kHugePage, whole);
#ifdef MADV_HUGEPAGE
    if (pixels != nullptr) madvise(pixels, whole, MADV_HUGEPAGE);
#endif
  } else {
    pixels = std::malloc(bytes);
  }
  if (pixels == nullptr) throw std::bad_alloc();
  return PixelBuffer(static_cast<uint32_t*>(pixels));
}

PersistentImage::PersistentImage(int32_t width, int32_t height, uint32_t background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      background_(background),
      pixels_(AllocatePixels(Area(width_, height_))) {
  MarkChanged(0, height_);
}

PersistentImage::PersistentImage(const PersistentImage& other)
    : width_(other.width_),
      height_(other.height_),
      background_(other.background_),
      pixels_(AllocatePixels(Area(width_, height_))),
      stored_(other.stored_) {
  std::copy(other.pixels_.get(), other.pixels_.get() + Area(width_, stored_), pixels_.get());
}

PersistentImage& PersistentImage::operator=(const PersistentImage& other) {
  if (this != &other) *this = PersistentImage(other);
  return *this;
}

void PersistentImage::Resize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  PixelBuffer resized = AllocatePixels(Area(width, height));
  const int32_t keepW = std::min(width, width_);
  const int32_t keepH = std::min(height, stored_);
  for (int32_t y = 0; y < keepH; ++y) {
    uint32_t* row = resized.get() + Area(y, width);
    std::copy(pixels_.get() + Area(y, width_), pixels_.get() + Area(y, width_) + keepW, row);
    FillPixels(row + keepW, static_cast<size_t>(width - keepW), background_);
  }
  pixels_.swap(resized);
  width_ = width;
  height_ = height;
  stored_ = keepH;
  MarkChanged(0, height_);
}

void PersistentImage::Clear() {
  stored_ = 0;
  MarkChanged(0, height_);
}

void PersistentImage::StoreBackground(int32_t bottom) {
  FillPixels(pixels_.get() + Area(stored_, width_), Area(bottom - stored_, width_), background_);
  stored_ = bottom;
}

}  // namespace platform
