// The PPM writer of the headless picture box.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>

#include "platform/memory_target.h"
#include "support/decode_harness.h"

namespace {

using platform::PersistentImage;
using namespace std::string_literals;

// The file WritePpm makes of the image.
std::string WrittenPpm(const PersistentImage& image, int threads = 1) {
  const testing_support::TempFile folder({});
  const std::string path = folder.Folder() + "/picture.ppm";
  EXPECT_TRUE(platform::WritePpm(image, path, threads));
  const testing_support::Bytes written = testing_support::ReadFileBytes(path);
  return std::string(written.begin(), written.end());
}

// What WritePpm sends into a pipe, read as it comes on another thread.
std::string PipedPpm(const PersistentImage& image, int threads) {
  const testing_support::TempFile folder({});
  const std::string path = folder.Folder() + "/pipe";
  EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string read;
  std::thread reader([&] {
    std::ifstream pipe(path, std::ios::binary);
    read.assign(std::istreambuf_iterator<char>(pipe), std::istreambuf_iterator<char>());
  });
  EXPECT_TRUE(platform::WritePpm(image, path, threads));
  reader.join();
  return read;
}

// Red, green and blue of a 0xFFRRGGBB pixel, as the PPM holds them.
std::string Rgb(uint32_t pixel) {
  return {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8), static_cast<char>(pixel)};
}

// The rows a decode stored come first, each pixel red, green, blue; the rows
// below them, never stored, are the background, and so are the pixels right
// of the stored width while a new width waits for its layout.
TEST(WritePpm, StoredRowsThenBackgroundRowsByteForByte) {
  constexpr uint32_t kBackground = 0xFFABABABu;
  PersistentImage image(3, 4, kBackground);
  uint32_t* rows = image.RowsForWriting(0, 2);
  const uint32_t stored[] = {0xFF010203u, 0xFF102030u, 0xFFFF00FEu, 0xFF000000u, 0xFFFFFFFFu, 0xFF7F8081u};
  std::copy(std::begin(stored), std::end(stored), rows);
  ASSERT_EQ(image.Stored(), (platform::PixelRect{0, 0, 3, 2}));
  const std::string grey = Rgb(kBackground);
  EXPECT_EQ(WrittenPpm(image), "P6\n3 4\n255\n"
                               "\x01\x02\x03\x10\x20\x30\xFF\x00\xFE"
                               "\x00\x00\x00\xFF\xFF\xFF\x7F\x80\x81"s +
                                   grey + grey + grey + grey + grey + grey);
  image.Resize(4, 3);
  ASSERT_EQ(image.Stored().right, 3);
  EXPECT_EQ(WrittenPpm(image), "P6\n4 3\n255\n"
                               "\x01\x02\x03\x10\x20\x30\xFF\x00\xFE"s + grey +
                                   "\x00\x00\x00\xFF\xFF\xFF\x7F\x80\x81"s + grey + grey + grey + grey + grey);
}

// Stored pixels away from the top-left, as a picture painted from the
// bottom or from a side leaves them: background above, below, left and
// right of them.
TEST(WritePpm, StoredRectangleInTheMiddleByteForByte) {
  constexpr uint32_t kBackground = 0xFFABABABu;
  PersistentImage image(4, 4, kBackground);
  uint32_t* pixels = image.ForPainting({1, 1, 3, 3});
  pixels[5] = 0xFF010203u, pixels[6] = 0xFF102030u, pixels[9] = 0xFFFF00FEu, pixels[10] = 0xFF000000u;
  const std::string grey = Rgb(kBackground), row = grey + grey + grey + grey;
  EXPECT_EQ(WrittenPpm(image), "P6\n4 4\n255\n"s + row + grey + "\x01\x02\x03\x10\x20\x30"s + grey + grey +
                                   "\xFF\x00\xFE\x00\x00\x00"s + grey + row);
}

// A picture larger than the writer's buffer of rows, and large enough to be
// written in bands on threads: stored rows that end inside a buffer-full and
// inside a band, and more background rows than one buffer-full holds,
// against the picture pixel by pixel. On threads the bands go into a file at
// their offsets, and into a pipe in order.
TEST(WritePpm, LargePictureIsWrittenPixelForPixel) {
  constexpr int32_t kWidth = 1001, kHeight = 3500, kStored = 1700;
  PersistentImage image(kWidth, kHeight, platform::kWorkspaceRgb);
  uint32_t* rows = image.RowsForWriting(0, kStored);
  const auto colour = [](int32_t x, int32_t y) { return 0xFF000000u | static_cast<uint32_t>(x * 40503 + y * 977); };
  for (int32_t y = 0; y < kStored; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) rows[static_cast<size_t>(y) * kWidth + x] = colour(x, y);
  }
  std::string expected = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
  for (int32_t y = 0; y < kHeight; ++y) {
    for (int32_t x = 0; x < kWidth; ++x) expected += Rgb(y < kStored ? colour(x, y) : platform::kWorkspaceRgb);
  }
  EXPECT_TRUE(WrittenPpm(image) == expected) << "the PPM differs from the picture";
  EXPECT_TRUE(WrittenPpm(image, 3) == expected) << "the PPM written on 3 threads differs from the picture";
  EXPECT_TRUE(PipedPpm(image, 3) == expected) << "the PPM piped from 3 threads differs from the picture";
}

// Rows of every width from 1 to 40 pixels: those the writer converts in
// vectors of pixels, with a few left over or none, and those too short for
// one, each against its pixels. (A vector's store reaching past the last
// row's end would write past the writer's buffer: the sanitizers' build
// stops there.)
TEST(WritePpm, EveryRowWidthIsWrittenByteForByte) {
  for (int32_t width = 1; width <= 40; ++width) {
    SCOPED_TRACE("width " + std::to_string(width));
    PersistentImage image(width, 2, platform::kWorkspaceRgb);
    uint32_t* rows = image.RowsForWriting(0, 2);
    std::string expected = "P6\n" + std::to_string(width) + " 2\n255\n";
    for (int32_t i = 0; i < 2 * width; ++i) {
      rows[i] = 0xFF000000u | static_cast<uint32_t>((i + 1) * 2654435761u >> 8);
      expected += Rgb(rows[i]);
    }
    EXPECT_TRUE(WrittenPpm(image) == expected);
  }
}

// A box 0 pixels wide or high is written as the header alone: there is no
// row to write (and no pointer to hand fwrite for one).
TEST(WritePpm, EmptyPictureIsItsHeaderAlone) {
  for (const auto& [width, height] : {std::pair{0, 16}, std::pair{16, 0}}) {
    EXPECT_EQ(WrittenPpm(PersistentImage(width, height, platform::kWorkspaceRgb)),
              "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n");
  }
}

}  // namespace
