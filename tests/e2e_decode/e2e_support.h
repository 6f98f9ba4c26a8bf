// What the end-to-end decode tests need around the decoders: source
// pictures, cjpeg to code them, libjpeg-turbo and LoadJPG to decode them, and
// ways to compare the results.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "decoder/jpg.h"
#include "e2e_decode/reference_decoder.h"
#include "oracle/oracle.h"
#include "pictures/pictures.h"
#include "support/jpeg_builder.h"

namespace e2e {

using reference::Bytes;
using reference::RgbImage;
using oracle::DecodeWithTessaly;
using oracle::DecodeWithTurbo;
using oracle::Messages;
using oracle::Psnr;
using testing_support::WithOrientation;
using pictures::SyntheticPicture;

// The decoder's thread count for a scope, then the default again.
class ThreadCount {
 public:
  explicit ThreadCount(int threads) { modJPG::SetDecodeThreads(threads); }
  ~ThreadCount() { modJPG::SetDecodeThreads(0); }
  ThreadCount(const ThreadCount&) = delete;
  ThreadCount& operator=(const ThreadCount&) = delete;
};

// The corpus's 100 x 68 camera photo, as libjpeg-turbo decodes it (for
// tests that skip without the corpus).
RgbImage CorpusPhoto();

// cjpeg's coding of picture, e.g. with options "-baseline -quality 75".
// Throws when cjpeg is missing from PATH or fails: `make test` installs it,
// so its absence is a failure, not a reason to skip.
Bytes EncodeWithCjpeg(const RgbImage& picture, const std::string& options);

// A picture as the tests make them: SyntheticPicture of width x height,
// coded by cjpeg with options, with an EXIF orientation where it is not 1.
struct Layout {
  const char* name;
  int width, height;
  const char* options;  // cjpeg's
  int orientation = 1;  // EXIF's; 1 upright
};
Bytes Made(const Layout& layout);

// Every layout of units, sequential and progressive, and with restart
// intervals, at sizes that are no multiple of the unit's, so that the frame
// ends inside units on both sides; one large enough for several threads'
// pieces. All upright.
std::span<const Layout> LayoutsWithPartUnits();

// Offset of the first entropy-coded byte of the first scan.
size_t ScanDataStart(const Bytes& jpeg);

// RSTn markers in the first scan's data. FF there is always followed by 00
// or a marker code, so counting FF D0..FF D7 is exact.
int CountRestartMarkers(const Bytes& jpeg);

// Same size and every pixel equal; otherwise says how many differ and shows
// the first.
testing::AssertionResult SameImage(const RgbImage& expected, const RgbImage& actual);

}  // namespace e2e
