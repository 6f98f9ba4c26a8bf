/*
 * Computes a repeatable test picture from pixel coordinates and a fixed-seed generator, and
 * serialises pictures as PPM bytes.
 */
#include "pictures/pictures.h"

#include <algorithm>
#include <iterator>
#include <random>

namespace pictures {

oracle::RgbImage SyntheticPicture(int width, int height) {
  static constexpr int kPatchColours[3][3] = {{230, 30, 60}, {20, 200, 240}, {250, 220, 0}};
  oracle::RgbImage picture(width, height);
  std::minstd_rand noise(1234567);  // minstd_rand's sequence is fixed by the standard
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Runs from 0 to 255 across the width; the max keeps a picture one pixel wide from dividing
      // by zero.
      const int across = x * 255 / std::max(1, width - 1);
      const int down = y * 255 / std::max(1, height - 1);
      int rgb[3] = {across, down, 255 - (across + down) / 2};
      const int patch = x / 12 + y / 9;
      // Every fourth diagonal step is a patch, and the remainder by 3 cycles its colour: steps 0,
      // 4 and 8 take colours 0, 1 and 2.
      if (patch % 4 == 0) {
        std::copy(std::begin(kPatchColours[patch % 3]), std::end(kPatchColours[patch % 3]), rgb);
      } else if ((x + 2 * y) % 29 < 2) {
        std::fill(std::begin(rgb), std::end(rgb), 250);
      }
      uint8_t* out = picture.At(x, y);
      for (int i = 0; i < 3; ++i) {
        // Adds -20 to 20, clamped: 250 + 20 is stored as 255. The draws follow pixel and channel
        // order, so an extra draw changes all later noise.
        out[i] = static_cast<uint8_t>(std::clamp(rgb[i] + static_cast<int>(noise() % 41) - 20, 0, 255));
      }
    }
  }
  return picture;
}

std::vector<uint8_t> Ppm(const oracle::RgbImage& picture) {
  const std::string header = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  std::vector<uint8_t> ppm(header.begin(), header.end());
  ppm.insert(ppm.end(), picture.rgb.begin(), picture.rgb.end());
  return ppm;
}

std::string MadeFile(const std::string& name) { return std::string(TESSALY_PICTURES) + "/" + name; }

}  // namespace pictures
