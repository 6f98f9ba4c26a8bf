// The persistent image keeps the background of rows it has not stored yet
// without storing it: every way of reading and resizing must still see it.
#include "platform/persistent_image.h"

#include <gtest/gtest.h>

namespace {

using platform::PersistentImage;

constexpr uint32_t kBackground = 0xFFABABABu;
constexpr uint32_t kInk = 0xFF102030u;

// Each pixel of the image as a letter: '#' ink, '.' background, '?' other.
std::string Picture(const PersistentImage& image) {
  std::string picture;
  for (int32_t y = 0; y < image.Height(); ++y) {
    for (int32_t x = 0; x < image.Width(); ++x) {
      const uint32_t p = image.Pixel(x, y);
      picture += p == kInk ? '#' : p == kBackground ? '.' : '?';
    }
    picture += '\n';
  }
  return picture;
}

TEST(PersistentImage, RowsWrittenBelowTheStoredOnesLeaveBackgroundAbove) {
  PersistentImage image(3, 4, kBackground);
  image.TakeChangedRows();
  uint32_t* row = image.RowsForWriting(2, 3);
  for (int x = 0; x < 3; ++x) row[x] = kInk;
  EXPECT_EQ(Picture(image), "...\n...\n###\n...\n");
  const PersistentImage::Rows changed = image.TakeChangedRows();
  EXPECT_EQ(changed.top, 2);
  EXPECT_EQ(changed.bottom, 3);
  image.Set(1, 3, kInk);
  image.Set(3, 0, kInk);  // outside: ignored
  EXPECT_EQ(Picture(image), "...\n...\n###\n.#.\n");
  EXPECT_EQ(Picture(PersistentImage(image)), Picture(image));
  image.Clear();
  EXPECT_EQ(Picture(image), "...\n...\n...\n...\n");
}

TEST(PersistentImage, ResizingKeepsThePixelsInsideBothSizes) {
  struct Case {
    int32_t width, height;
    const char* picture;
  };
  const Case cases[] = {
      {4, 3, "##..\n#...\n....\n"},  // wider and taller: the new area is background
      {1, 2, "#\n#\n"},              // narrower and shorter
      {2, 1, "##\n"},
  };
  for (const Case& c : cases) {
    PersistentImage image(2, 2, kBackground);
    image.Set(0, 0, kInk);
    image.Set(1, 0, kInk);
    image.Set(0, 1, kInk);
    image.Resize(c.width, c.height);
    EXPECT_EQ(Picture(image), c.picture) << c.width << "x" << c.height;
  }
  // What a smaller size cut off is background when the size grows again.
  PersistentImage image(2, 2, kBackground);
  image.Set(1, 1, kInk);
  image.Resize(1, 1);
  image.Resize(2, 2);
  EXPECT_EQ(Picture(image), "..\n..\n");
}

}  // namespace
