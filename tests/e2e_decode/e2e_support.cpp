#include "e2e_decode/e2e_support.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/corpus.h"
#include "support/decode_harness.h"

namespace e2e {
namespace {

using Error = std::runtime_error;

Bytes Ppm(const RgbImage& picture) {
  const std::string header = "P6\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  Bytes ppm(header.begin(), header.end());
  ppm.insert(ppm.end(), picture.rgb.begin(), picture.rgb.end());
  return ppm;
}

std::string Describe(const uint8_t* pixel) {
  return "(" + std::to_string(pixel[0]) + ", " + std::to_string(pixel[1]) + ", " + std::to_string(pixel[2]) + ")";
}

}  // namespace

RgbImage SyntheticPicture(int width, int height) {
  static constexpr int kPatchColours[3][3] = {{230, 30, 60}, {20, 200, 240}, {250, 220, 0}};
  RgbImage picture(width, height);
  std::minstd_rand noise(1234567);  // minstd_rand's sequence is fixed by the standard
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int across = x * 255 / std::max(1, width - 1);
      const int down = y * 255 / std::max(1, height - 1);
      int rgb[3] = {across, down, 255 - (across + down) / 2};
      const int patch = x / 12 + y / 9;
      if (patch % 4 == 0) {
        std::copy(std::begin(kPatchColours[patch % 3]), std::end(kPatchColours[patch % 3]), rgb);
      } else if ((x + 2 * y) % 29 < 2) {
        std::fill(std::begin(rgb), std::end(rgb), 250);
      }
      uint8_t* out = picture.At(x, y);
      for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<uint8_t>(std::clamp(rgb[i] + static_cast<int>(noise() % 41) - 20, 0, 255));
      }
    }
  }
  return picture;
}

RgbImage CorpusPhoto() {
  static const RgbImage photo =
      DecodeWithTurbo(testing_support::ReadFileBytes(testing_support::CorpusFile("exif-samples/Canon_40D.jpg")));
  return photo;
}

Bytes EncodeWithCjpeg(const RgbImage& picture, const std::string& options) {
  const testing_support::TempFile input(Ppm(picture), "input.ppm");
  const std::string output = input.Folder() + "/output.jpg";
  oracle::RunTool("cjpeg " + options + " -outfile " + oracle::ShellQuoted(output) + " " +
                  oracle::ShellQuoted(input.Path()));
  return testing_support::ReadFileBytes(output);
}

size_t ScanDataStart(const Bytes& jpeg) {
  for (size_t i = 2; i + 3 < jpeg.size();) {
    if (jpeg[i] != 0xFF) throw Error("no marker where one belongs");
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
