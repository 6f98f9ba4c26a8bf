/*
 * Makes the JPEG files the end-to-end tests decode, finds places in their bytes and compares
 * decoded pictures. A test picks a layout; its synthetic picture is written as a PPM file, coded
 * by a cjpeg process and read back as bytes, with an orientation added last. The marker searches
 * work on those bytes without decoding them, and the comparison reports through a gtest result, so
 * the caller decides whether a difference is fatal.
 */
#include "e2e_decode/e2e_support.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

#include "support/corpus.h"
#include "support/decode_harness.h"

namespace e2e {
namespace {

using Error = std::runtime_error;

// std::to_string takes each byte as an int, so 65 prints as "65"; streaming the uint8_t itself
// would print "A".
std::string Describe(const uint8_t* pixel) {
  return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

}  // namespace

RgbImage CorpusPhoto() {
  // Read and decoded once, on the first call; later calls copy the kept picture.
  static const RgbImage photo =
      DecodeWithTurbo(testing_support::ReadFileBytes(testing_support::CorpusFile("exif-samples/Canon_40D.jpg")));
  return photo;
}

Bytes EncodeWithCjpeg(const RgbImage& picture, const std::string& options) {
  const testing_support::TempFile input(pictures::Ppm(picture), "input.ppm");
  const std::string output = input.Folder() + "/output.jpg";
  // The options stay unquoted so that the shell splits them into separate arguments; the paths are
  // quoted to remain one argument each.
  oracle::RunTool("cjpeg " + options + " -outfile " + oracle::ShellQuoted(output) + " " +
                  oracle::ShellQuoted(input.Path()));
  return testing_support::ReadFileBytes(output);
}

Bytes Made(const Layout& layout) {
  const Bytes jpeg = EncodeWithCjpeg(SyntheticPicture(layout.width, layout.height), layout.options);
  return layout.orientation != 1 ? WithOrientation(jpeg, layout.orientation) : jpeg;
}

std::span<const Layout> LayoutsWithPartUnits() {
  // Static, because the returned span only points at the array. In the first layout, units of 16 x
  // 16 leave 203 = 12 * 16 + 11 columns and 117 = 7 * 16 + 5 rows.
  static constexpr Layout kLayouts[] = {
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
  return kLayouts;
}

size_t ScanDataStart(const Bytes& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i] != 0xFF) throw Error("no marker where one belongs");
    // Big-endian, and counting its own two bytes but not the marker's: 00 43 is 67, so the next
    // marker is 69 bytes on.
    const size_t length = static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDA) return i + 2 + length;
    i += 2 + length;
  }
  throw Error("no scan");
}

int CountRestartMarkers(const Bytes& jpeg) {
  int count = 0;
  for (size_t i = ScanDataStart(jpeg); i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] >= 0xD0 && jpeg[i + 1] <= 0xD7) ++count;
  }
  return count;
}

testing::AssertionResult SameImage(const RgbImage& expected, const RgbImage& actual) {
  // Must come first: the loops run over the expected size and read both pictures.
  if (expected.width != actual.width || expected.height != actual.height) {
    return testing::AssertionFailure() << "size " << actual.width << " x " << actual.height << ", expected "
                                       << expected.width << " x " << expected.height;
  }
  int differing = 0;
  std::ostringstream first;
  for (int y = 0; y < expected.height; ++y) {
    for (int x = 0; x < expected.width; ++x) {
      if (std::equal(expected.At(x, y), expected.At(x, y) + 3, actual.At(x, y))) continue;
      if (differing++ == 0) {
        first << "first at (x " << x << ", y " << y << "): " << Describe(actual.At(x, y)) << ", expected "
              << Describe(expected.At(x, y));
      }
    }
  }
  if (differing == 0) return testing::AssertionSuccess();
  return testing::AssertionFailure() << differing << " of " << expected.width * expected.height
                                     << " pixels differ; " << first.str();
}

}  // namespace e2e
