#include "platform/persistent_image.h"

#include <algorithm>

namespace platform {

PersistentImage::PersistentImage(int32_t width, int32_t height, uint32_t background)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      background_(background),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), background) {}

void PersistentImage::Resize(int32_t width, int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == width_ && height == height_) return;
  std::vector<uint32_t> resized(static_cast<size_t>(width) * static_cast<size_t>(height), background_);
  const int32_t keepW = std::min(width, width_);
  const int32_t keepH = std::min(height, height_);
  for (int32_t y = 0; y < keepH; ++y) {
    const uint32_t* from = pixels_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_);
    std::copy(from, from + keepW, resized.data() + static_cast<size_t>(y) * static_cast<size_t>(width));
  }
  pixels_.swap(resized);
  width_ = width;
  height_ = height;
}

void PersistentImage::Clear() { std::fill(pixels_.begin(), pixels_.end(), background_); }

}  // namespace platform
