#include "platform/gdi.h"

#include <array>
#include <stdexcept>

namespace platform {
namespace {

// A handful of picture boxes at most live at once; slot i has handle i + 1.
std::array<PersistentImage*, 64> g_contexts{};

}  // namespace

HDC CreateDeviceContext(PersistentImage* image) {
  for (size_t i = 0; i < g_contexts.size(); ++i) {
    if (g_contexts[i] == nullptr) {
      g_contexts[i] = image;
      return static_cast<HDC>(i + 1);
    }
  }
  throw std::runtime_error("Out of device contexts");
}

void ReleaseDeviceContext(HDC hdc) {
  if (hdc >= 1 && static_cast<size_t>(hdc) <= g_contexts.size()) g_contexts[static_cast<size_t>(hdc - 1)] = nullptr;
}

PersistentImage* ImageOf(HDC hdc) {
  if (hdc < 1 || static_cast<size_t>(hdc) > g_contexts.size()) return nullptr;
  return g_contexts[static_cast<size_t>(hdc - 1)];
}

int32_t SetPixel(HDC hdc, int32_t x, int32_t y, COLORREF colour) {
  PersistentImage* image = ImageOf(hdc);
  if (image == nullptr || x < 0 || y < 0 || x >= image->Width() || y >= image->Height()) return -1;
  image->Set(x, y, ToImagePixel(colour));
  return static_cast<int32_t>(colour & 0xFFFFFFu);
}

}  // namespace platform
