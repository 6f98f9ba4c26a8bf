/*
 * Caps a frame's area by the machine's physical memory, and throws with the frame's size when the
 * current one exceeds it.
 */
#include "decoder/limits.h"

#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace modJPG {

int64_t MaxPictureArea() {
  const int64_t pages = ::sysconf(_SC_PHYS_PAGES);
  const int64_t pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return kMaxPictureArea;
  // Half the memory at four bytes a pixel: 2 GiB allows 268,435,456 pixels, 8 GiB meets the fixed
  // cap.
  return std::min(kMaxPictureArea, pages * pageSize / 2 / 4);
}

void RefusePictureTooLarge() {
  const int64_t limit = MaxPictureArea();
  if (int64_t{ImgWidth} * ImgHeight <= limit) return;
  throw std::runtime_error("The picture is too large (" + FrameSizeText() + "; the limit is " +
                           std::to_string(limit / 1'000'000) + " megapixels)");
}

}  // namespace modJPG
