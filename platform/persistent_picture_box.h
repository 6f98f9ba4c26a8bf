// What every picture box of ours shares: a position kept as set, fractions
// included, and a persistent image registered as a device context, resized
// with the box. Subclasses say what a move, a resize and Refresh mean.
#pragma once

#include "platform/persistent_image.h"
#include "platform/picture_box.h"

namespace platform {

class PersistentPictureBox : public PictureBox {
 public:
  PersistentPictureBox(float left, float top, int32_t width, int32_t height);
  ~PersistentPictureBox() override;
  PersistentPictureBox(const PersistentPictureBox&) = delete;
  PersistentPictureBox& operator=(const PersistentPictureBox&) = delete;

  float Left() const override { return left_; }
  float Top() const override { return top_; }
  float Width() const override { return static_cast<float>(image_.Width()); }
  float Height() const override { return static_cast<float>(image_.Height()); }
  void SetLeft(float value) override;
  void SetTop(float value) override;
  // A box is sized width first, then height, as the decoder sizes it: a new
  // width only takes the size, and the image's pixels are laid out when the
  // height is set (or rows are written before). So the box never holds a
  // new width at the old height, and a size that memory cannot hold fails
  // where its height is set (std::bad_alloc), leaving the box at its old
  // size.
  void SetWidth(float value) override;
  void SetHeight(float value) override;
  HDC hdc() override { return hdc_; }

  const PersistentImage& Image() const { return image_; }

 protected:
  PersistentImage& MutableImage() { return image_; }
  virtual void Moved() = 0;
  virtual void Sized() = 0;

 private:
  PersistentImage image_;
  HDC hdc_;
  float left_;
  float top_;
};

// Sizes are whole pixels; a fractional size is rounded as a toolkit would.
int32_t WholePixels(float value);

}  // namespace platform
