// A decoded picture as the tests compare it: three bytes (red, green, blue)
// per pixel, rows from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace oracle {

struct RgbImage {
  RgbImage() = default;
  RgbImage(int width, int height)
      : width(width), height(height), rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3) {}
  uint8_t* At(int x, int y) { return &rgb[Offset(x, y)]; }
  const uint8_t* At(int x, int y) const { return &rgb[Offset(x, y)]; }

  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

 private:
  size_t Offset(int x, int y) const {
    return (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  }
};

}  // namespace oracle
