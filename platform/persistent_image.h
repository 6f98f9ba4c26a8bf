// The pixels behind a picture box: a width x height buffer of 0xFFRRGGBB
// words, row by row from the top. The layout is the one Qt's
// QImage::Format_RGB32 uses, so the viewer can show the buffer without a copy.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// The desktop's application-workspace colour, RGB(171, 171, 171): the
// background of the window and of the picture box.
inline constexpr uint32_t kWorkspaceRgb = 0xFFABABABu;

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
  uint32_t* Pixels() { return pixels_.get(); }
  const uint32_t* Pixels() const { return pixels_.get(); }
  uint32_t Pixel(int32_t x, int32_t y) const { return pixels_[Index(x, y)]; }

  // New size; pixels inside both sizes keep their colour, new area takes the
  // background. Negative sizes count as 0.
  void Resize(int32_t width, int32_t height);
  void Clear();

  // Ignores a pixel outside the image, as GDI does.
  void Set(int32_t x, int32_t y, uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      pixels_[Index(x, y)] = rgb;
      MarkChanged(y, y + 1);
    }
  }

  // The rows written since they were last taken, so that the screen shows
  // only what changed: Set marks its row; whoever writes through Pixels()
  // marks the rows itself. A resize or Clear marks every row.
  struct Rows {
    int32_t top, bottom;  // [top, bottom), empty when top >= bottom
  };
  void MarkChanged(int32_t top, int32_t bottom) {
    changed_.top = std::min(changed_.top, top);
    changed_.bottom = std::max(changed_.bottom, bottom);
  }
  Rows TakeChangedRows() {
    const Rows rows = changed_;
    changed_ = {INT32_MAX, INT32_MIN};
    return rows;
  }

 private:
  size_t Index(int32_t x, int32_t y) const {
    return static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x);
  }

  int32_t width_;
  int32_t height_;
  uint32_t background_;
  std::unique_ptr<uint32_t[]> pixels_;
  Rows changed_ = {INT32_MAX, INT32_MIN};
};

}  // namespace platform
