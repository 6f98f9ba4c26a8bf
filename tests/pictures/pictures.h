// Pictures the suite makes itself, so that it needs no file from outside the
// repository: a synthetic picture, as a PPM for cjpeg, and the JPEG files
// make_pictures.sh codes from it for each build (the test_pictures fixture).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "oracle/rgb_image.h"

namespace pictures {

// Gradients, hard-edged saturated patches, thin lines and noise; the same on
// every run.
oracle::RgbImage SyntheticPicture(int width, int height);

// A binary PPM (P6) of picture.
std::vector<uint8_t> Ppm(const oracle::RgbImage& picture);

// One of make_pictures.sh's files, by name.
std::string MadeFile(const std::string& name);

}  // namespace pictures
