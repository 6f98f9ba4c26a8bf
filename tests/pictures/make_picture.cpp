// Writes the synthetic picture of the given size as a binary PPM, for cjpeg.
//   tessaly-make-picture WIDTH HEIGHT OUT.ppm
#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "pictures/pictures.h"

namespace {

// A side of 1 to 65535 pixels, as JPEG allows; 0 for anything else.
int Side(const char* text) {
  int value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  return error == std::errc() && stop == end && value >= 1 && value <= 65535 ? value : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int width = argc == 4 ? Side(argv[1]) : 0;
  const int height = argc == 4 ? Side(argv[2]) : 0;
  if (width == 0 || height == 0) {
    std::fprintf(stderr, "usage: tessaly-make-picture WIDTH HEIGHT OUT.ppm (sides of 1 to 65535)\n");
    return 2;
  }
  const std::vector<uint8_t> ppm = pictures::Ppm(pictures::SyntheticPicture(width, height));
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(ppm.data()), static_cast<std::streamsize>(ppm.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "tessaly-make-picture: cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
