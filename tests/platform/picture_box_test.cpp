// The headless picture box as the decoder sizes it, width first, then
// height: each size is told as it is set, and only the size that pixels are
// written at is allocated.
#include <gtest/gtest.h>

#include "platform/memory_target.h"

namespace {

TEST(MemoryPictureBox, TallThenWideHoldsNeitherBothNorTheSizeBetween) {
  platform::EventLog log;
  platform::MemoryPictureBox box(&log);
  box.SetWidth(16);
  box.SetHeight(32767);
  const platform::COLORREF ink = platform::RGB(16, 32, 48);
  platform::SetPixel(box.hdc(), 15, 32766, ink);
  platform::SetPixel(box.hdc(), 15, 15, ink);
  box.SetWidth(32767);
  EXPECT_EQ(box.Image().HeldPixels(), 16u * 32767u) << "a new width alone allocates nothing";
  box.SetHeight(16);
  EXPECT_EQ(log, (platform::EventLog{"size 16 21", "size 16 32767", "size 32767 32767", "size 32767 16"}));
  EXPECT_EQ(box.Image().PeakHeldPixels(), 16u * 32767u);
  EXPECT_EQ(box.Image().Pixel(15, 15), platform::ToImagePixel(ink)) << "kept: inside every size";
  EXPECT_EQ(box.Image().Pixel(16, 15), platform::kWorkspaceRgb);
}

}  // namespace
