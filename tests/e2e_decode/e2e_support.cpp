#include "e2e_decode/e2e_support.h"

#include <sys/wait.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>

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

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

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
      DecodeWithTurbo(testing_support::ReadFileBytes(TESSALY_CORPUS "/exif-samples/Canon_40D.jpg"));
  return photo;
}

Bytes EncodeWithCjpeg(const RgbImage& picture, const std::string& options) {
  const testing_support::TempFile input(Ppm(picture), "input.ppm");
  const std::string output = input.Folder() + "/output.jpg";
  const std::string command = "cjpeg " + options + " -outfile " + Quoted(output) + " " + Quoted(input.Path());
  const int status = std::system(command.c_str());
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    const int code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : status;
    throw Error("`" + command + "` failed (exit status " + std::to_string(code) +
                "); cjpeg comes with libjpeg-turbo-progs, which `make test` installs");
  }
  return testing_support::ReadFileBytes(output);
}

RgbImage DecodeWithTurbo(const Bytes& jpeg) {
  const std::unique_ptr<void, int (*)(tjhandle)> handle(tjInitDecompress(), &tjDestroy);
  if (!handle) throw Error("tjInitDecompress failed");
  const auto size = static_cast<unsigned long>(jpeg.size());
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(handle.get(), jpeg.data(), size, &width, &height, &subsampling, &colourspace) != 0) {
    throw Error(std::string("libjpeg-turbo: ") + tjGetErrorStr2(handle.get()));
  }
  RgbImage image(width, height);
  if (tjDecompress2(handle.get(), jpeg.data(), size, image.rgb.data(), width, 0, height, TJPF_RGB,
                    TJFLAG_ACCURATEDCT | TJFLAG_FASTUPSAMPLE) != 0) {
    throw Error(std::string("libjpeg-turbo: ") + tjGetErrorStr2(handle.get()));
  }
  return image;
}

RgbImage DecodeWithTessaly(const Bytes& jpeg, platform::EventLog* events) {
  testing_support::DecodeResult result = testing_support::DecodeBytes(jpeg);
  *events = std::move(result.events);
  const platform::PersistentImage& painted = result.image;
  RgbImage image(painted.Width(), painted.Height());
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint32_t pixel = painted.Pixel(x, y);  // 0xFFRRGGBB
      uint8_t* out = image.At(x, y);
      out[0] = static_cast<uint8_t>(pixel >> 16);
      out[1] = static_cast<uint8_t>(pixel >> 8);
      out[2] = static_cast<uint8_t>(pixel);
    }
  }
  return image;
}

std::string Messages(const platform::EventLog& events) {
  std::string messages;
  for (const std::string& line : events) {
    if (line.starts_with("message ")) messages += line + "\n";
  }
  return messages;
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

double Psnr(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) throw Error("PSNR of pictures of different sizes");
  double squares = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double difference = static_cast<double>(a.rgb[i]) - static_cast<double>(b.rgb[i]);
    squares += difference * difference;
  }
  if (squares == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.rgb.size()) / squares);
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
