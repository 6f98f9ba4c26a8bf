/*
 * Registers images in the lowest free slot of a fixed table, so a released handle can later name
 * another image.
 */
#include "platform/gdi.h"

#include <stdexcept>

namespace platform {

HDC CreateDeviceContext(PersistentImage* image) {
  for (size_t i = 0; i < detail::kDeviceContexts; ++i) {
    if (detail::g_deviceContexts[i] == nullptr) {
      detail::g_deviceContexts[i] = image;
      return static_cast<HDC>(i + 1);
    }
  }
  throw std::runtime_error("Out of device contexts");
}

void ReleaseDeviceContext(HDC hdc) {
  // Handle 0 wraps to 4294967295, which the range check drops.
  const size_t slot = static_cast<size_t>(static_cast<uint32_t>(hdc) - 1u);
  if (slot < detail::kDeviceContexts) detail::g_deviceContexts[slot] = nullptr;
}

}  // namespace platform
