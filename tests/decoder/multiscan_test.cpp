// Frames that come in several scans: progressive files paint exactly what
// their sequential re-encoding by jpegtran paints (the same coefficients),
// the scan cap holds, and the EXIF orientation turns the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "decoder/fixed_tables.h"
#include "decoder/for_tests.h"
#include "pictures/pictures.h"
#include "support/corpus.h"
#include "support/jpeg_builder.h"
#include "support/mismatches.h"

namespace {

using testing_support::Bytes;
using testing_support::CorpusFile;
using testing_support::DecodeBytes;
using testing_support::DecodePath;
using testing_support::JpegFile;
using testing_support::SamePicture;

// jpegtran's lossless re-encoding of a file as one sequential scan
// (metadata copied, so the orientation stays). jpegtran comes with `make
// test`'s packages; without it the test fails rather than skips.
Bytes SequentialCopy(const std::string& path) {
  const testing_support::TempFile out({});
  const std::string command = "jpegtran -copy all '" + path + "' > '" + out.Path() + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return testing_support::ReadFileBytes(out.Path());
}

int Messages(const platform::EventLog& events) {
  return static_cast<int>(std::count_if(events.begin(), events.end(),
                                        [](const std::string& e) { return e.rfind("message", 0) == 0; }));
}

void ExpectPaintsAsItsSequentialCopy(const std::string& path) {
  SCOPED_TRACE(path);
  const auto multi = DecodePath(path);
  const auto single = DecodeBytes(SequentialCopy(path));
  EXPECT_EQ(Messages(multi.events), 0);
  EXPECT_EQ(Messages(single.events), 0);
  EXPECT_TRUE(SamePicture(multi.image, single.image));
}

TEST(MultiScan, PaintsWhatTheSequentialCodingOfTheSameCoefficientsPaints) {
  SKIP_WITHOUT_CORPUS();
  const char* files[] = {
      "generated/cjpeg/progressive_gray_testorig.jpg",       // greyscale
      "generated/pil/exif_icc_progressive.jpg",              // 4:2:0, EXIF orientation 6
      "generated/cjpeg/progressive_4x1_testorig.jpg",        // luminance 4x1
      "generated/cjpeg/restart_2_progressive_testorig.jpg",  // restart intervals
      "zune-image/test-images/weird_sampling_2.jpeg",        // chroma 2x2 and 1x1 mixed
      "jpeg-js/cmyk-grey.jpg",                               // progressive CMYK
      "generated/cjpeg/scans_noninterleaved_testorig.jpg",   // sequential, a scan per component
      "generated/cjpeg/scans_reversed_testorig.jpg",         // ... in reverse order
      "generated/cjpeg/scans_noninterleaved_restart_testorig.jpg",
      "libjxl-testdata/flower/flower_small.q85_420_partially_interleaved.jpg",
  };
  for (const char* file : files) ExpectPaintsAsItsSequentialCopy(CorpusFile(file));
}

// The same for the suite's own progressive pictures, which need no corpus.
TEST(MultiScan, MadeProgressivePicturesPaintWhatTheirSequentialCodingPaints) {
  for (const char* name : {"progressive_grey.jpg", "progressive_444.jpg", "progressive_420.jpg",
                           "restart_progressive_420.jpg"}) {
    ExpectPaintsAsItsSequentialCopy(pictures::MadeFile(name));
  }
}

// cjpeg's scripts refine every coefficient by one bit at a time down to bit
// 0 only from bit 1. This one, which jpegtran applies to a made picture,
// also refines DC and AC coefficients into bits 2 and 1, so that a
// refinement bit placed at the wrong bit shows.
TEST(MultiScan, RefinementsIntoHigherBitsPaintWhatTheSequentialCodingPaints) {
  const std::string scans =
      "0,1,2: 0-0, 0, 3; 0: 1-5, 0, 3; 1: 1-63, 0, 2; 2: 1-63, 0, 2; 0: 6-63, 0, 3;"
      "0,1,2: 0-0, 3, 2; 0: 1-63, 3, 2; 0,1,2: 0-0, 2, 1; 0: 1-63, 2, 1; 1: 1-63, 2, 1;"
      "2: 1-63, 2, 1; 0,1,2: 0-0, 1, 0; 0: 1-63, 1, 0; 1: 1-63, 1, 0; 2: 1-63, 1, 0;\n";
  const testing_support::TempFile script(Bytes(scans.begin(), scans.end()), "scans.txt");
  const testing_support::TempFile progressive({}, "progressive.jpg");
  const std::string command = "jpegtran -scans '" + script.Path() + "' '" + pictures::MadeFile("444_q95.jpg") +
                              "' > '" + progressive.Path() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ExpectPaintsAsItsSequentialCopy(progressive.Path());
}

// A one-component progressive 8x8 frame: a first DC scan with Al = 1 giving
// the coefficient 2 x 5, then `refinements` DC refinement scans, all adding a
// 0 bit but the last, which adds 1.
Bytes ManyScans(int refinements) {
  JpegFile file;
  file.Soi().FlatDqt(0, 8).Segment(0xC4, testing_support::IdentityDht(0x00));
  file.Sof(8, 8, {{1, 0x11, 0}}, 0xC2);
  file.Segment(0xDA, {1, 1, 0x00, 0, 0, 0x01});
  testing_support::BitWriter dc;
  dc.Put(3, 8);  // DC size 3
  dc.PutValue(5, 3);
  file.Raw(dc.Finish());
  for (int i = 1; i <= refinements; ++i) {
    file.Segment(0xDA, {1, 1, 0x00, 0, 0, 0x10});
    file.Raw(i == refinements ? Bytes{0xFF, 0x00} : Bytes{0x7F});
  }
  return file.Eoi().bytes();
}

// A refinement scan takes the zigzag order of a block's non-zero
// coefficients: each block of a spread of densities gives the same mask on
// every path, the one its coefficients name.
TEST(MultiScan, NonZeroCoefficientsInZigZagOrder) {
  modJPG::MakeArrays();
  modJPG::BuildTables();
  std::srand(17);
  testing_support::Mismatches wrong;
  for (const bool wide : {false, true}) {
    if (modJPG::UseWideVectors(wide) != wide) continue;  // no AVX2 here
    for (int block = 0; block < 2000; ++block) {
      modJPG::Coefficients c = {};
      const int density = block % 65;  // of 64
      for (int n = 0; n < 64; ++n) {
        if (std::rand() % 64 < density) (&c[0][0])[n] = static_cast<int16_t>(std::rand() % 2001 - 1000);
      }
      if (block == 1) (&c[0][0])[63] = INT16_MIN;
      uint64_t expected = 0;
      for (int k = 0; k < 64; ++k) {
        if ((&c[0][0])[modJPG::ZigZagNatural[k]] != 0) expected |= uint64_t{1} << k;
      }
      wrong.Check(modJPG::NonZeroInZigZag(c) == expected, [&] {
        return std::string(wide ? "wide" : "scalar") + " block " + std::to_string(block);
      });
    }
  }
  modJPG::UseWideVectors(true);
  EXPECT_EQ(wrong.Count(), 0) << wrong.First();
  modJPG::ReleaseArrays();
}

TEST(MultiScan, ScansPastTheCapAreNotRead) {
  // The DC coefficient is 10 (sample 128 + 10) or, refined, 11.
  EXPECT_EQ(DecodeBytes(ManyScans(999)).image.Pixel(0, 0), 0xFF000000u | 139u << 16 | 139u << 8 | 139u);
  EXPECT_EQ(DecodeBytes(ManyScans(1000)).image.Pixel(0, 0), 0xFF000000u | 138u << 16 | 138u << 8 | 138u);
}

// An APP1 EXIF segment (little-endian TIFF) whose one directory entry is
// the orientation.
Bytes ExifOrientation(int orientation) {
  return {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0,
          static_cast<uint8_t>(orientation), 0, 0, 0, 0, 0, 0, 0};
}

TEST(Orientation, TurnsThePictureAsTheTagSays) {
  // A 16 x 16 stored picture of four 8x8 blocks, levels 1 2 / 3 4: turned,
  // each corner of the box shows the block the orientation puts there.
  struct Case {
    int orientation;
    int corners[4];  // top-left, top-right, bottom-left, bottom-right
  };
  const Case cases[] = {{1, {1, 2, 3, 4}}, {2, {2, 1, 4, 3}}, {3, {4, 3, 2, 1}}, {4, {3, 4, 1, 2}},
                        {5, {1, 3, 2, 4}}, {6, {3, 1, 4, 2}}, {7, {4, 2, 3, 1}}, {8, {2, 4, 1, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    Bytes app1 = {0xFF, 0xE1};
    const Bytes body = testing_support::WithLength(ExifOrientation(c.orientation));
    app1.insert(app1.end(), body.begin(), body.end());
    testing_support::FrameBuilder frame(16, 16, {{1, 0x11, 0, 0x00}}, app1);
    for (int b = 0; b < 4; ++b) frame.Block(1);  // predictors 1, 2, 3, 4
    const auto result = DecodeBytes(frame.Finish());
    const auto level = [](int block) { return 0xFF000000u | (128u + static_cast<uint32_t>(block)) * 0x010101u; };
    EXPECT_EQ(result.image.Pixel(0, 0), level(c.corners[0]));
    EXPECT_EQ(result.image.Pixel(15, 0), level(c.corners[1]));
    EXPECT_EQ(result.image.Pixel(0, 15), level(c.corners[2]));
    EXPECT_EQ(result.image.Pixel(15, 15), level(c.corners[3]));
  }
}

// cjpeg pictures with an EXIF orientation put in front: every pixel lands
// where the orientation puts the upright picture's pixel, unchanged. 227 x
// 149, 4:2:0: whole units and partial ones at the right and bottom, the box
// rows turned ones land in 149 pixels long; 800 x 600, 4:2:0: rows of 600
// pixels, into which a turned unit's columns of 16 go past the caches; 301 x
// 203 in the other layouts, whose units are 8 to 32 pixels on a side.
TEST(Orientation, TurnedPicturesHoldTheStoredPixels) {
  for (const char* picture : {"viewer_227x149.jpg", "viewer_800x600.jpg", "422_q75.jpg", "444_q95.jpg", "grey_q90.jpg",
                              "411_q30.jpg", "440_q75.jpg"}) {
    SCOPED_TRACE(picture);
    const Bytes stored = testing_support::ReadFileBytes(pictures::MadeFile(picture));
    const auto upright = DecodeBytes(stored).image;
    const int32_t w = upright.Width(), h = upright.Height();
    ASSERT_GT(w, 0);
    for (int orientation = 2; orientation <= 8; ++orientation) {
      SCOPED_TRACE(orientation);
      Bytes file = {0xFF, 0xD8, 0xFF, 0xE1};
      const Bytes body = testing_support::WithLength(ExifOrientation(orientation));
      file.insert(file.end(), body.begin(), body.end());
      file.insert(file.end(), stored.begin() + 2, stored.end());
      const auto turned = DecodeBytes(file).image;
      const bool quarter = orientation >= 5;
      ASSERT_EQ(turned.Width(), quarter ? h : w);
      testing_support::Mismatches wrong;
      for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
          const int32_t across[9] = {0, x, w - 1 - x, w - 1 - x, x, y, h - 1 - y, h - 1 - y, y};
          const int32_t down[9] = {0, y, y, h - 1 - y, h - 1 - y, x, x, w - 1 - x, w - 1 - x};
          wrong.Check(turned.Pixel(across[orientation], down[orientation]) == upright.Pixel(x, y),
                      [&] { return "stored pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")"; });
        }
      }
      EXPECT_EQ(wrong.Count(), 0) << wrong.First();
    }
  }
}

TEST(Orientation, TurnedBoxesTakeTheTurnedSize) {
  for (int orientation : {5, 6, 7, 8}) {
    Bytes app1 = {0xFF, 0xE1};
    const Bytes body = testing_support::WithLength(ExifOrientation(orientation));
    app1.insert(app1.end(), body.begin(), body.end());
    testing_support::FrameBuilder frame(16, 8, {{1, 0x11, 0, 0x00}}, app1);
    frame.Block(1);
    frame.Block(1);
    const auto result = DecodeBytes(frame.Finish());
    EXPECT_EQ(result.image.Width(), 8) << orientation;
    EXPECT_EQ(result.image.Height(), 16) << orientation;
  }
}

TEST(Orientation, BrokenOrMissingTagsPaintAsStored) {
  const Bytes broken[] = {
      {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 200, 0, 0, 0},  // directory past the segment
      {'E', 'x', 'i', 'f', 0, 0, 'M', 'I', 42, 0, 8, 0, 0, 0},    // no byte order
      {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, 9, 0},
  };
  for (const Bytes& exif : broken) {
    Bytes app1 = {0xFF, 0xE1};
    const Bytes body = testing_support::WithLength(exif);
    app1.insert(app1.end(), body.begin(), body.end());
    testing_support::FrameBuilder frame(16, 8, {{1, 0x11, 0, 0x00}}, app1);
    frame.Block(1);
    frame.Block(1);
    const auto result = DecodeBytes(frame.Finish());
    EXPECT_EQ(result.image.Width(), 16);
    EXPECT_EQ(result.image.Pixel(15, 0), 0xFF000000u | 130u * 0x010101u);
  }
}

double Psnr(const platform::PersistentImage& a, const platform::PersistentImage& b) {
  double squared = 0;
  for (int32_t y = 0; y < a.Height(); ++y)
    for (int32_t x = 0; x < a.Width(); ++x)
      for (int shift : {0, 8, 16}) {
        const double d = static_cast<double>((a.Pixel(x, y) >> shift) & 255) - ((b.Pixel(x, y) >> shift) & 255);
        squared += d * d;
      }
  return 10 * std::log10(255.0 * 255.0 * 3 * a.Width() * a.Height() / std::max(squared, 1.0));
}

TEST(Orientation, TheCorpusSeriesShowsOneUprightPicture) {
  // Each file holds the same photo, turned and coded anew, with its
  // orientation number drawn large in the middle: upright they agree to
  // about 22 dB; a picture left mirrored or turned gives about 10.
  SKIP_WITHOUT_CORPUS();
  for (const char* series : {"landscape", "portrait"}) {
    const auto upright = DecodePath(CorpusFile("exif-samples/orientation/" + std::string(series) + "_1.jpg"));
    for (int n = 2; n <= 8; ++n) {
      SCOPED_TRACE(std::string(series) + " " + std::to_string(n));
      const auto turned =
          DecodePath(CorpusFile("exif-samples/orientation/" + std::string(series) + "_" + std::to_string(n) + ".jpg"));
      ASSERT_EQ(turned.image.Width(), upright.image.Width());
      ASSERT_EQ(turned.image.Height(), upright.image.Height());
      EXPECT_GT(Psnr(turned.image, upright.image), 18.0);
    }
  }
}

}  // namespace
