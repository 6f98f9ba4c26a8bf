// Pictures turned and mirrored by their EXIF orientation: each of the seven
// shows exactly the upright picture turned as it says, pixel for pixel,
// whatever the units' layout (with part units at the right and bottom
// edges), sequential or progressive, with restart intervals, on one thread
// and on several.
#include <gtest/gtest.h>

#include <string>

#include "e2e_decode/e2e_support.h"

namespace {

using e2e::Bytes;
using e2e::RgbImage;

RgbImage Decoded(const Bytes& jpeg) {
  platform::EventLog events;
  return e2e::DecodeWithTessaly(jpeg, &events);
}

struct Layout {
  const char* name;
  int width, height;
  const char* options;  // cjpeg's
};

// Sizes that are no multiple of the unit's, so that the frame ends inside
// units on both sides; one large enough for several threads' pieces.
constexpr Layout kLayouts[] = {
    {"4:2:0", 203, 117, "-quality 90 -sample 2x2"},
    {"4:2:2", 157, 90, "-quality 92 -sample 2x1"},
    {"4:4:0", 90, 157, "-quality 92 -sample 1x2"},
    {"4:4:4", 61, 75, "-quality 95 -sample 1x1"},
    {"4:1:1", 141, 43, "-quality 95 -sample 4x1"},
    {"grey", 77, 51, "-quality 95 -grayscale"},
    {"RGB", 45, 38, "-quality 95 -rgb"},
    {"4:2:0, progressive", 203, 117, "-quality 90 -sample 2x2 -progressive"},
    {"4:2:2, restart intervals of 3 units", 157, 90, "-quality 92 -sample 2x1 -restart 3b"},
    {"4:2:0, large", 1203, 905, "-quality 92 -sample 2x2"},
};

TEST(Orientation, EveryOrientationShowsTheUprightPictureTurned) {
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(layout.name);
    const Bytes upright = e2e::EncodeWithCjpeg(e2e::SyntheticPicture(layout.width, layout.height), layout.options);
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const e2e::ThreadCount count(threads);
      const RgbImage stored = Decoded(upright);
      for (int orientation = 2; orientation <= 8; ++orientation) {
        SCOPED_TRACE("orientation " + std::to_string(orientation));
        EXPECT_TRUE(
            e2e::SameImage(oracle::Oriented(stored, orientation), Decoded(e2e::WithOrientation(upright, orientation))));
      }
    }
  }
}

}  // namespace
