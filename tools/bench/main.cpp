// tessaly-bench: decodes each file through LoadJPG into the headless picture
// box (painting included) and through libjpeg-turbo into an RGBX buffer,
// alternating the two, and prints per file the megapixels, bits per pixel,
// both speeds and the time ratio (ours / theirs), then the geometric mean of
// the ratios.
//   tessaly-bench [-r REPEATS] FILE...
#include <turbojpeg.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "decoder/jpg.h"
#include "platform/memory_target.h"
#include "platform/persistent_image.h"

namespace {

using Clock = std::chrono::steady_clock;

// The whole file at once, as LoadJPG reads it (not byte by byte).
std::vector<unsigned char> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::vector<unsigned char> bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// Seconds for one decode through LoadJPG, the file read included.
double TimeTessaly(const std::string& path, int& width, int& height) {
  platform::RecordingHost host(nullptr);
  platform::Host* previous = platform::SetHost(&host);
  platform::MemoryPictureBox box(nullptr);
  const auto start = Clock::now();
  modJPG::LoadJPG(path, box);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  platform::SetHost(previous);
  width = box.Image().Width();
  height = box.Image().Height();
  return seconds;
}

// Seconds for one decode through libjpeg-turbo, the file read included.
double TimeTurbo(tjhandle handle, const std::string& path) {
  const auto start = Clock::now();
  std::vector<unsigned char> jpeg = ReadFile(path);
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                          &subsampling, &colourspace) != 0) {
    return NAN;
  }
  // Allocated as the picture box allocates its pixels (huge pages for a
  // large picture where the system lends them), and left uninitialised:
  // filling it first would add a pass libjpeg-turbo does not need.
  const platform::PixelBuffer rgbx = platform::AllocatePixels(static_cast<size_t>(width) * static_cast<size_t>(height));
  tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), reinterpret_cast<unsigned char*>(rgbx.get()), width, 0, height,
                TJPF_RGBX, TJFLAG_ACCURATEDCT);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  int repeats = 5;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-r" && i + 1 < argc) {
      repeats = std::max(1, std::atoi(argv[++i]));
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: tessaly-bench [-r REPEATS] FILE...\n");
    return 2;
  }
  tjhandle handle = tjInitDecompress();
  std::printf("%-44s %8s %6s %10s %10s %7s\n", "file", "MP", "bpp", "ours MP/s", "turbo MP/s", "ratio");
  double logSum = 0;
  int counted = 0;
  for (const std::string& path : files) {
    std::vector<double> ours, theirs;
    int width = 0, height = 0;
    for (int r = 0; r < repeats; ++r) {
      ours.push_back(TimeTessaly(path, width, height));
      theirs.push_back(TimeTurbo(handle, path));
    }
    const double megapixels = static_cast<double>(width) * height / 1e6;
    const double bytes = static_cast<double>(ReadFile(path).size());
    const double ratio = Median(ours) / Median(theirs);
    const std::string name = path.size() > 44 ? path.substr(path.size() - 44) : path;
    std::printf("%-44s %8.2f %6.2f %10.1f %10.1f %7.2f\n", name.c_str(), megapixels, bytes * 8 / (megapixels * 1e6),
                megapixels / Median(ours), megapixels / Median(theirs), ratio);
    if (std::isfinite(ratio) && ratio > 0) {
      logSum += std::log(ratio);
      ++counted;
    }
  }
  if (counted > 0) std::printf("geometric mean of ratios: %.2f over %d files\n", std::exp(logSum / counted), counted);
  tjDestroy(handle);
  return 0;
}
