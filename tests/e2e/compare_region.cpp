// compare_region: checks that a region of a screenshot shows exactly a region
// of a reference picture. Both are binary PPM files (P6, maxval 255).
//
//   compare_region SHOT.ppm X Y REF.ppm RX RY WIDTH HEIGHT
//
// compares the WIDTH x HEIGHT pixels at (X, Y) of SHOT with those at (RX, RY)
// of REF. Prints how many differ and the first one that does; exit status 0
// when none does, 1 when some do, 2 on bad usage or an unreadable file.
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;

  const unsigned char* At(int x, int y) const {
    return rgb.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
  }
};

// The next header number, skipping white space and comments.
bool ReadNumber(std::istream& in, int& value) {
  for (int c = in.peek(); c == '#' || std::isspace(c); c = in.peek()) {
    if (c == '#') {
      std::string comment;
      std::getline(in, comment);
    } else {
      in.get();
    }
  }
  return static_cast<bool>(in >> value);
}

bool ReadPpm(const std::string& path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  if (!(in >> magic) || magic != "P6" || !ReadNumber(in, picture.width) || !ReadNumber(in, picture.height) ||
      !ReadNumber(in, maxval) || maxval != 255 || picture.width <= 0 || picture.height <= 0) {
    return false;
  }
  in.get();  // the one white-space byte before the pixels
  picture.rgb.resize(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height) * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()), static_cast<std::streamsize>(picture.rgb.size()));
  return in.gcount() == static_cast<std::streamsize>(picture.rgb.size());
}

bool Contains(const Picture& p, int x, int y, int width, int height) {
  return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= p.width - width && y <= p.height - height;
}

std::string Rgb(const unsigned char* p) {
  return "(" + std::to_string(p[0]) + ", " + std::to_string(p[1]) + ", " + std::to_string(p[2]) + ")";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 9) {
    std::cerr << "usage: compare_region SHOT.ppm X Y REF.ppm RX RY WIDTH HEIGHT\n";
    return 2;
  }
  Picture shot, ref;
  if (!ReadPpm(argv[1], shot) || !ReadPpm(argv[4], ref)) {
    std::cerr << "compare_region: cannot read " << argv[1] << " or " << argv[4] << " as a P6 PPM\n";
    return 2;
  }
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const int rx = std::atoi(argv[5]), ry = std::atoi(argv[6]);
  const int width = std::atoi(argv[7]), height = std::atoi(argv[8]);
  if (!Contains(shot, x, y, width, height) || !Contains(ref, rx, ry, width, height)) {
    std::cerr << "compare_region: the region lies outside a picture\n";
    return 2;
  }
  long differing = 0;
  std::string first;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned char* s = shot.At(x + col, y + row);
      const unsigned char* r = ref.At(rx + col, ry + row);
      if (s[0] == r[0] && s[1] == r[1] && s[2] == r[2]) continue;
      if (differing++ == 0) {
        first = " first at (" + std::to_string(col) + ", " + std::to_string(row) + "): " + Rgb(s) + " instead of " + Rgb(r);
      }
    }
  }
  std::cout << differing << " of " << static_cast<long>(width) * height << " pixels differ" << first << "\n";
  return differing == 0 ? 0 : 1;
}
