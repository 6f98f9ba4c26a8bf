// Our stand-in for the two GDI notions the decoder uses: a device-context
// handle and SetPixel. A handle names a persistent image registered by its
// picture box; the image may be resized behind the handle, so SetPixel looks
// the image up on every call.
#pragma once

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

// Registers an image and returns its handle (never 0); Release forgets it.
HDC CreateDeviceContext(PersistentImage* image);
void ReleaseDeviceContext(HDC hdc);
// The image behind a handle, or nullptr for an unknown handle.
PersistentImage* ImageOf(HDC hdc);

// Sets one pixel of the image behind hdc. A pixel outside the image, or an
// unknown handle, is ignored. Returns the colour set, or -1 when nothing was.
int32_t SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF colour);

}  // namespace platform
