// The colour rows paint two rows of eight pixels at once where the processor
// has AVX2, eight pixels at once elsewhere: both give every picture the same
// pixels, in every layout, upright and turned a quarter (whose units are
// painted transposed).
#include <gtest/gtest.h>

#include <string>

#include "decoder/for_tests.h"
#include "e2e_decode/e2e_support.h"

namespace {

using e2e::Bytes;
using e2e::RgbImage;

RgbImage Decoded(const Bytes& jpeg, bool wide) {
  modJPG::UseWideVectors(wide);
  platform::EventLog events;
  RgbImage image = e2e::DecodeWithTessaly(jpeg, &events);
  modJPG::UseWideVectors(true);
  return image;
}

TEST(ColourRows, BothWidthsPaintTheSamePixels) {
  if (!modJPG::UseWideVectors(true)) GTEST_SKIP() << "this processor has no AVX2: only one width to paint with";
  for (e2e::Layout layout : e2e::LayoutsWithPartUnits()) {
    for (const int orientation : {1, 6}) {
      SCOPED_TRACE(std::string(layout.name) + (orientation == 1 ? "" : ", turned a quarter"));
      layout.orientation = orientation;
      const Bytes jpeg = e2e::Made(layout);
      EXPECT_TRUE(e2e::SameImage(Decoded(jpeg, false), Decoded(jpeg, true)));
    }
  }
}

}  // namespace
