// Our stand-in for the two GDI notions the decoder uses: a device-context
// handle and SetPixel. A handle names a persistent image registered by its
// picture box; the image may be resized behind the handle, so SetPixel looks
// the image up on every call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/persistent_image.h"

namespace platform {

using HDC = int32_t;
// A Windows colour value: red + 256 * green + 65536 * blue.
using COLORREF = uint32_t;

inline constexpr COLORREF RGB(uint32_t red, uint32_t green, uint32_t blue) {
  return red | (green << 8) | (blue << 16);
}

// 0xFFRRGGBB, the persistent image's pixel format, from a colour value.
inline constexpr uint32_t ToImagePixel(COLORREF colour) {
  return 0xFF000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

namespace detail {
// A handful of picture boxes at most live at once; slot i has handle i + 1.
inline constexpr size_t kDeviceContexts = 64;
inline PersistentImage* g_deviceContexts[kDeviceContexts] = {};
}  // namespace detail

// Registers an image and returns its handle (never 0); Release forgets it.
HDC CreateDeviceContext(PersistentImage* image);
void ReleaseDeviceContext(HDC hdc);

// The image behind a handle, or nullptr for an unknown handle.
inline PersistentImage* ImageOf(HDC hdc) {
  const size_t slot = static_cast<size_t>(static_cast<uint32_t>(hdc) - 1u);
  return slot < detail::kDeviceContexts ? detail::g_deviceContexts[slot] : nullptr;
}

// Sets one pixel of the image behind hdc. A pixel outside the image, or an
// unknown handle, is ignored. Returns the colour set, or -1 when nothing was.
// Inline: the decoder sets every pixel through it.
inline int32_t SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF colour) {
  PersistentImage* image = ImageOf(hdc);
  if (image == nullptr || x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return -1;
  image->Set(x, y, ToImagePixel(colour));
  return static_cast<int32_t>(colour & 0xFFFFFFu);
}

}  // namespace platform
