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

TEST(Orientation, EveryOrientationShowsTheUprightPictureTurned) {
  for (const e2e::Layout& layout : e2e::LayoutsWithPartUnits()) {
    SCOPED_TRACE(layout.name);
    const Bytes upright = e2e::Made(layout);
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
