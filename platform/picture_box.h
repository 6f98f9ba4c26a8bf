// What the decoder needs of a picture box: position and size inside the
// window, a device context that draws into its persistent image, and a way to
// show that image on the screen. The viewer's Picture1 and the headless
// MemoryPictureBox both implement it.
#pragma once

#include "platform/gdi.h"

namespace platform {

class PictureBox {
 public:
  virtual ~PictureBox() = default;

  // Positions and sizes are pixels, single precision, as window toolkits keep
  // them. Setting Width or Height resizes the persistent image, keeping the
  // pixels that lie inside both sizes.
  virtual float Left() const = 0;
  virtual float Top() const = 0;
  virtual float Width() const = 0;
  virtual float Height() const = 0;
  virtual void SetLeft(float value) = 0;
  virtual void SetTop(float value) = 0;
  virtual void SetWidth(float value) = 0;
  virtual void SetHeight(float value) = 0;

  // Shows the persistent image on the screen.
  virtual void Refresh() = 0;

  // A handle that SetPixel draws through into the persistent image.
  virtual HDC hdc() = 0;
};

}  // namespace platform
