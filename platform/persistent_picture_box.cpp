/*
 * Each setter stores the new value before calling Moved or Sized, so the subclass hook already
 * reads the updated geometry.
 */
#include "platform/persistent_picture_box.h"

#include <cmath>

namespace platform {

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t WholePixels(float value) { return static_cast<int32_t>(std::nearbyint(value)); }

PersistentPictureBox::PersistentPictureBox(float left, float top, int32_t width, int32_t height)
    : image_(width, height, kWorkspaceRgb), hdc_(CreateDeviceContext(&image_)), left_(left), top_(top) {}

// Runs before image_ is destroyed, so the handle never outlives its image.
PersistentPictureBox::~PersistentPictureBox() { ReleaseDeviceContext(hdc_); }

void PersistentPictureBox::SetLeft(float value) {
  left_ = value;
  Moved();
}

void PersistentPictureBox::SetTop(float value) {
  top_ = value;
  Moved();
}

void PersistentPictureBox::SetWidth(float value) {
  image_.Resize(WholePixels(value), image_.Height());
  Sized();
}

void PersistentPictureBox::SetHeight(float value) {
  image_.ResizeAndAllocate(image_.Width(), WholePixels(value));
  Sized();
}

}  // namespace platform
