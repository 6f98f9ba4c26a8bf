// tessaly-bench: decodes each file through LoadJPG into the headless picture
// box (painting included), with each of the given thread counts, and through
// libjpeg-turbo (one thread) into an RGBX buffer, alternating them, and
// prints per file and thread count the megapixels, bits per pixel, both
// speeds and the time ratio (ours / theirs), then the geometric mean of the
// ratios per thread count.
//   tessaly-bench [-r REPEATS] [-t COUNTS] FILE...   COUNTS: e.g. 1,2,4,all (the default)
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
#include "tools/timing_options.h"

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

// Seconds for one decode through LoadJPG, the file read included, into a
// box that is cleared first, as the viewer's Open command clears its box.
double TimeTessaly(platform::MemoryPictureBox& box, const std::string& path) {
  platform::RecordingHost host(nullptr);
  platform::Host* previous = platform::SetHost(&host);
  box.Clear();
  const auto start = Clock::now();
  modJPG::LoadJPG(path, box);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  platform::SetHost(previous);
  return seconds;
}

// Seconds for one decode through libjpeg-turbo, the file read included,
// into an RGBX buffer made once for the file, as the box's pixels are: so
// that neither side's time holds the system's cost of new memory.
double TimeTurbo(tjhandle handle, const std::string& path, platform::PixelBuffer& rgbx, size_t& pixels) {
  const auto start = Clock::now();
  std::vector<unsigned char> jpeg = ReadFile(path);
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  if (tjDecompressHeader3(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                          &subsampling, &colourspace) != 0) {
    return NAN;
  }
  const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
  if (area > pixels) {
    rgbx = platform::AllocatePixels(area);
    pixels = area;
  }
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
  const tools::TimingOptions options = tools::ReadTimingOptions(argc, argv, "1,2,4,all");
  const int repeats = options.repeats;
  const std::vector<int>& counts = options.counts;
  const std::vector<std::string>& files = options.files;
  if (files.empty()) {
    std::fprintf(stderr, "usage: tessaly-bench [-r REPEATS] [-t COUNTS] FILE...\n");
    return 2;
  }
  tjhandle handle = tjInitDecompress();
  std::printf("%-44s %7s %8s %6s %10s %10s %7s\n", "file", "threads", "MP", "bpp", "ours MP/s", "turbo MP/s", "ratio");
  std::vector<double> logSums(counts.size(), 0.0);
  std::vector<int> counted(counts.size(), 0);
  for (const std::string& path : files) {
    std::vector<std::vector<double>> ours(counts.size());
    std::vector<double> theirs;
    platform::MemoryPictureBox box(nullptr);
    platform::PixelBuffer rgbx;
    size_t pixels = 0;
    // One run of each first, not counted: the memory both write into is
    // then the system's already.
    TimeTurbo(handle, path, rgbx, pixels);
    TimeTessaly(box, path);
    for (int r = 0; r < repeats; ++r) {
      theirs.push_back(TimeTurbo(handle, path, rgbx, pixels));
      for (size_t c = 0; c < counts.size(); ++c) {
        modJPG::SetDecodeThreads(counts[c]);
        ours[c].push_back(TimeTessaly(box, path));
      }
    }
    const double megapixels = static_cast<double>(box.Image().Width()) * box.Image().Height() / 1e6;
    const double bytes = static_cast<double>(ReadFile(path).size());
    const std::string name = path.size() > 44 ? path.substr(path.size() - 44) : path;
    for (size_t c = 0; c < counts.size(); ++c) {
      const double ratio = Median(ours[c]) / Median(theirs);
      std::printf("%-44s %7s %8.2f %6.2f %10.1f %10.1f %7.2f\n", name.c_str(), tools::CountName(counts[c]).c_str(), megapixels,
                  bytes * 8 / (megapixels * 1e6), megapixels / Median(ours[c]), megapixels / Median(theirs), ratio);
      if (std::isfinite(ratio) && ratio > 0) {
        logSums[c] += std::log(ratio);
        ++counted[c];
      }
    }
  }
  for (size_t c = 0; c < counts.size(); ++c) {
    if (counted[c] > 0) {
      std::printf("geometric mean of ratios, %s threads: %.2f over %d files\n", tools::CountName(counts[c]).c_str(),
                  std::exp(logSums[c] / counted[c]), counted[c]);
    }
  }
  tjDestroy(handle);
  return 0;
}
