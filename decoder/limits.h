// Guards that keep a decode's memory within what a desktop has. The picture
// box holds four bytes a pixel, so a file of a few bytes that claims 32767 x
// 32767 pixels would ask for 4 GiB. Refusals go through the failure handler
// and name the frame's size.
#pragma once

#include <cstdint>
#include <string>

#include "decoder/modjpg_state.h"

namespace modJPG {

// 500 megapixels, 2 GB of picture box: far above the largest camera and
// panorama files (the corpus's largest decodable one has 280).
inline constexpr int64_t kMaxPictureArea = 500'000'000;

// The frame's size as the refusals name it: "640 x 480 pixels".
inline std::string FrameSizeText() {
  return std::to_string(ImgWidth) + " x " + std::to_string(ImgHeight) + " pixels";
}

// Throws when the frame's area is above MaxPictureArea() (jpg.h); called
// before anything is allocated for the frame's pixels or coefficients.
void RefusePictureTooLarge();

}  // namespace modJPG
