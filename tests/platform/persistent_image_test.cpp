// The persistent image keeps the background of rows it has not stored yet
// without storing it: every way of reading and resizing must still see it.
#include "platform/persistent_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <span>
#include <string>
#include <utility>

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

namespace {

// A 3 x 4 image with the three top rows stored: '#' at the top-left 2 x 2
// and at (2, 2), the rest of the stored rows background.
PersistentImage InkedImage() {
  PersistentImage image(3, 4, kBackground);
  for (const auto& [x, y] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 2}}) image.Set(x, y, kInk);
  return image;
}

// Resizing to a width and then a height, as a picture box is sized: the
// intermediate size is measured but never allocated, and the pixels inside
// all three sizes are kept whichever way the rows have to move.
TEST(PersistentImage, ResizingWidthThenHeightAllocatesOnlyTheFinalSize) {
  const struct {
    int32_t width, height;
    const char* pending;  // after the width
    const char* picture;  // after the height
  } cases[] = {
      {5, 2, "##...\n##...\n..#..\n.....\n", "##...\n##...\n"},   // wide: rows move apart in a buffer shrunk after
      {6, 5, "##....\n##....\n..#...\n......\n", "##....\n##....\n..#...\n......\n......\n"},  // grown first
      {2, 6, "##\n##\n..\n..\n", "##\n##\n..\n..\n..\n..\n"},   // narrow and tall: rows move together
      {1, 1, "#\n#\n.\n.\n", "#\n"},
      {0, 3, "\n\n\n\n", "\n\n\n"},
  };
  for (const auto& c : cases) {
    PersistentImage image = InkedImage();
    ASSERT_EQ(image.HeldPixels(), 12u);
    image.Resize(c.width, image.Height());
    EXPECT_EQ(Picture(image), c.pending) << c.width << "x" << c.height;
    EXPECT_EQ(image.HeldPixels(), 12u) << "a new width alone allocates nothing";
    EXPECT_EQ(Picture(PersistentImage(image)), c.pending) << "a copy keeps what is stored";
    image.ResizeAndAllocate(image.Width(), c.height);
    const size_t area = static_cast<size_t>(c.width) * static_cast<size_t>(c.height);
    EXPECT_EQ(Picture(image), c.picture) << c.width << "x" << c.height;
    EXPECT_EQ(image.HeldPixels(), area) << c.width << "x" << c.height;
    EXPECT_EQ(image.PeakHeldPixels(), std::max<size_t>(12, area)) << c.width << "x" << c.height;
  }
}

// Nothing stored: the old buffer is let go before the new one is taken, and
// a tall picture followed by a wide one never holds both, nor their
// intermediate size.
TEST(PersistentImage, ClearedImageHoldsOneBufferAtATime) {
  PersistentImage image(16, 1000, kBackground);
  image.ResizeAndAllocate(16, 1000);
  image.Set(0, 999, kInk);
  image.Clear();
  image.Resize(1000, 1000);
  image.ResizeAndAllocate(1000, 20);
  EXPECT_EQ(image.HeldPixels(), 20000u);
  EXPECT_EQ(image.PeakHeldPixels(), 20000u);
  EXPECT_EQ(image.Pixel(0, 19), kBackground);
}

// A resize that takes no memory is laid out when rows are written: the
// written rows and the kept pixels each land in their place.
TEST(PersistentImage, WritingAfterANewWidthLaysTheRowsOut) {
  PersistentImage image = InkedImage();
  image.Resize(4, 4);
  image.Set(3, 3, kInk);
  EXPECT_EQ(image.HeldPixels(), 16u);
  EXPECT_EQ(Picture(image), "##..\n##..\n..#.\n...#\n");
  uint32_t* row = image.RowsForWriting(1, 2);
  for (int x = 0; x < 4; ++x) row[x] = kInk;
  EXPECT_EQ(Picture(image), "##..\n####\n..#.\n...#\n");
}

TEST(PersistentImage, SizeThatCannotBeAllocatedLeavesTheImageAsItWas) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer stops the program on an allocation this large";
#else
  for (const bool stored : {true, false}) {
    PersistentImage image = InkedImage();
    if (!stored) image.Clear();
    image.ResizeAndAllocate(3, 4);
    const std::string before = Picture(image);
    EXPECT_THROW(image.ResizeAndAllocate(INT32_MAX, INT32_MAX), std::bad_alloc) << stored;
    EXPECT_EQ(image.Width(), 3) << stored;
    EXPECT_EQ(image.Height(), 4) << stored;
    EXPECT_EQ(Picture(image), before) << stored;
    image.Set(0, 3, kInk);
    EXPECT_EQ(image.Pixel(0, 3), kInk) << stored << ": the old size is written to as before";
  }
#endif
}

}  // namespace

// Populating rows' pages ahead of a threaded paint must neither store them
// nor mark them changed, nor lay out a size: until painted they still read
// as the background.
TEST(PersistentImage, RowsToPopulateAreNeitherStoredNorLaidOut) {
  PersistentImage image(3, 4, kBackground);
  image.RowsForWriting(0, 1)[0] = kInk;
  image.Resize(4, 4);
  EXPECT_TRUE(image.RowsToPopulate(0, 4).empty());  // the new size has no layout yet
  EXPECT_EQ(image.Stride(), 3);
  image.ResizeAndAllocate(4, 4);
  image.TakeChangedRows();
  const std::span<uint32_t> rows = image.RowsToPopulate(2, 9);
  ASSERT_EQ(rows.size(), size_t{8});  // rows 2 and 3, clipped to the image
  EXPECT_EQ(rows.data(), image.Pixels() + 2 * image.Stride());
  platform::PopulatePages(rows.data(), rows.size_bytes());
  EXPECT_EQ(image.Stored(), (platform::PixelRect{0, 0, 3, 1}));
  EXPECT_EQ(Picture(image), "#...\n....\n....\n....\n");
  const PersistentImage::Rows changed = image.TakeChangedRows();
  EXPECT_GE(changed.top, changed.bottom);
  EXPECT_TRUE(image.RowsToPopulate(5, 6).empty());
}

// Pixels claimed grow the stored rectangle to take them in, from whichever
// side a picture is painted: the pixels it gains get the background, but
// not those claimed for painting, which keep what the buffer held (here
// what was written before a Clear); the pixels stored before keep theirs.
TEST(PersistentImage, ClaimedPixelsGrowTheStoredRectangle) {
  using platform::PixelRect;
  constexpr uint32_t kOld = 0xFF0000FFu;
  struct Claim {
    PixelRect rect;
    bool painting;
  };
  const struct {
    const char* name;
    Claim first, second;
    PixelRect stored;
    const char* picture;  // '?': the buffer's old pixels, not given the background
  } cases[] = {
      {"a strip of columns from the right, then the next", {{3, 0, 4, 3}, true}, {{2, 0, 3, 3}, true}, {2, 0, 4, 3},
       "..??\n..??\n..??\n"},
      {"rows from the bottom, then the rows above", {{0, 2, 4, 3}, true}, {{0, 1, 4, 2}, true}, {0, 1, 4, 3},
       "....\n????\n????\n"},
      {"written apart from the stored strip", {{3, 0, 4, 3}, true}, {{0, 1, 1, 2}, false}, {0, 0, 4, 3},
       "...?\n...?\n...?\n"},
      {"painted apart from it: the gap between gets the background", {{3, 0, 4, 1}, true}, {{0, 2, 1, 3}, true},
       {0, 0, 4, 3}, "...?\n....\n?...\n"},
      {"clipped to the image", {{-5, -5, 1, 1}, true}, {{3, 2, 9, 9}, false}, {0, 0, 4, 3}, "?...\n....\n....\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PersistentImage image(4, 3, kBackground);
    std::fill_n(image.ForWriting({0, 0, 4, 3}), 12, kOld);
    image.Clear();
    image.TakeChangedRows();
    for (const Claim& claim : {c.first, c.second}) {
      if (claim.painting) {
        image.ForPainting(claim.rect);
      } else {
        image.ForWriting(claim.rect);
      }
    }
    EXPECT_EQ(image.Stored(), c.stored);
    EXPECT_EQ(Picture(image), c.picture);
    const PersistentImage::Rows changed = image.TakeChangedRows();
    EXPECT_EQ(changed.top, c.stored.top);
    EXPECT_EQ(changed.bottom, c.stored.bottom);
  }
}

// A stored rectangle away from the top-left keeps its pixels through
// resizes, and what a resize cuts off is background again.
TEST(PersistentImage, ResizingKeepsAStoredRectangleInItsPlace) {
  PersistentImage image(4, 3, kBackground);
  uint32_t* pixels = image.ForPainting({2, 1, 4, 3});
  for (const auto& [x, y] : {std::pair{2, 1}, {3, 1}, {2, 2}, {3, 2}}) pixels[y * 4 + x] = kInk;
  EXPECT_EQ(Picture(image), "....\n..##\n..##\n");
  image.ResizeAndAllocate(6, 3);
  EXPECT_EQ(Picture(image), "......\n..##..\n..##..\n");
  image.ResizeAndAllocate(3, 2);
  EXPECT_EQ(Picture(image), "...\n..#\n");
  EXPECT_EQ(image.Stored(), (platform::PixelRect{2, 1, 3, 2}));
  image.ResizeAndAllocate(4, 3);
  EXPECT_EQ(Picture(image), "....\n..#.\n....\n");
}
