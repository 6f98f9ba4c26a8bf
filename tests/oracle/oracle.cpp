/*
 * Brings two JPEG decodes into the same RgbImage form, so that Psnr can compare them sample by
 * sample. One route runs djpeg through the shell and parses the PNM file it writes; the other
 * decodes in process and unpacks the painted pixels. The functions that take bytes write them to a
 * temporary file and hand its path to the ones that take a path. A failed tool or an unusable PNM
 * throws, so a partial picture is not returned.
 */
#include "oracle/oracle.h"

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

namespace oracle {
namespace {

using Error = std::runtime_error;

// A binary PGM or PPM with 8-bit samples, as djpeg writes them; grey levels
// become three equal channels.
RgbImage ReadPnm(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int width = 0;
  int height = 0;
  int maximum = 0;
  in >> magic >> width >> height >> maximum;
  in.get();  // the one white-space character before the samples
  // Checked before the picture is allocated: a negative side cast to size_t would ask for an
  // enormous buffer.
  if (!in || (magic != "P5" && magic != "P6") || maximum != 255 || width <= 0 || height <= 0) {
    throw Error(path + " has no 8-bit binary PGM or PPM header");
  }
  RgbImage image(width, height);
  const size_t channels = magic == "P6" ? 3 : 1;
  // Bytes in the file, not in the picture: a 4 x 2 grey file has 24 / 3 * 1 = 8 samples, read into
  // the front of the 24-byte buffer.
  const size_t samples = image.rgb.size() / 3 * channels;
  in.read(reinterpret_cast<char*>(image.rgb.data()), static_cast<std::streamsize>(samples));
  if (!in) throw Error(path + " is cut short");
  if (channels == 1) {
    // From the last pixel back, so that no level is overwritten before it is spread.
    for (size_t i = samples; i > 0; --i) {
      // Copied out first, because at i = 1 the fill overwrites the very byte it reads.
      const uint8_t level = image.rgb[i - 1];
      std::fill_n(&image.rgb[(i - 1) * 3], 3, level);
    }
  }
  return image;
}

// A picture box's persistent image as RGB.
RgbImage ToRgb(const platform::PersistentImage& painted) {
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

}  // namespace

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  // A quote cannot be escaped inside single quotes, so the string is closed, an escaped quote
  // added and the string reopened: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void RunTool(const std::string& command, int alsoAccepted) {
  const int status = std::system(command.c_str());
  const bool accepted = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == alsoAccepted);
  if (status == -1 || !accepted) {
    // Only a normal exit has an exit code; after a signal or a failed system() the raw status is
    // reported instead.
    const int code = status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : status;
    throw Error("`" + command + "` failed (exit status " + std::to_string(code) +
                "); cjpeg and djpeg come with libjpeg-turbo-progs, which `make test` installs");
  }
}

RgbImage DecodeFileWithTurbo(const std::string& path, bool damaged) {
  // Declared here so that it stays in scope until ReadPnm has read the decoded file.
  const testing_support::TempFile output({}, "decoded.ppm");
  constexpr int kWarnings = 2;  // djpeg's status after "Corrupt JPEG data" and the like
  RunTool("djpeg -nosmooth -dct int -pnm -outfile " + ShellQuoted(output.Path()) + " " + ShellQuoted(path),
          damaged ? kWarnings : 0);
  return ReadPnm(output.Path());
}

RgbImage DecodeWithTurbo(const Bytes& jpeg, bool damaged) {
  const testing_support::TempFile file(jpeg);
  return DecodeFileWithTurbo(file.Path(), damaged);
}

RgbImage DecodeFileWithTessaly(const std::string& path, platform::EventLog* events) {
  testing_support::DecodeResult result = testing_support::DecodePath(path);
  *events = std::move(result.events);
  return ToRgb(result.image);
}

RgbImage DecodeWithTessaly(const Bytes& jpeg, platform::EventLog* events) {
  const testing_support::TempFile file(jpeg);
  return DecodeFileWithTessaly(file.Path(), events);
}

std::string Messages(const platform::EventLog& events) {
  std::string messages;
  for (const std::string& line : events) {
    if (line.starts_with("message ")) messages += line + "\n";
  }
  return messages;
}

RgbImage Oriented(RgbImage stored, int orientation) {
  if (orientation < 2 || orientation > 8) return stored;
  const int w = stored.width;
  const int h = stored.height;
  // Orientations 5 to 8 swap the sides, so a stored 3 x 2 picture is shown as 2 x 3.
  const bool turned = orientation >= 5;
  RgbImage shown(turned ? h : w, turned ? w : h);
  for (int y = 0; y < shown.height; ++y) {
    for (int x = 0; x < shown.width; ++x) {
      int sx = x;
      int sy = y;
      // Maps each shown pixel back to its stored one, so every shown pixel is filled exactly once.
      // With orientation 6 and a stored 3 x 2 picture, shown (0, 0) reads stored (0, 1), the
      // bottom-left corner.
      switch (orientation) {
        case 2: sx = w - 1 - x; break;
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;
        case 4: sy = h - 1 - y; break;
        case 5: sx = y; sy = x; break;
        case 6: sx = y; sy = h - 1 - x; break;
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;
        case 8: sx = w - 1 - y; sy = x; break;
      }
      std::copy_n(stored.At(sx, sy), 3, shown.At(x, y));
    }
  }
  return shown;
}

double Psnr(const RgbImage& a, const RgbImage& b) {
  if (a.width != b.width || a.height != b.height) throw Error("PSNR of pictures of different sizes");
  double squares = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const double difference = static_cast<double>(a.rgb[i]) - static_cast<double>(b.rgb[i]);
    squares += difference * difference;
  }
  // Equal pictures would otherwise divide by zero below.
  if (squares == 0) return std::numeric_limits<double>::infinity();
  // The peak squared over the mean squared difference, in decibels: samples that all differ by 1
  // give 10 * log10(65025), about 48.1.
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.rgb.size()) / squares);
}

}  // namespace oracle
