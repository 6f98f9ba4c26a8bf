// Colour conversion, and whole handcrafted files painted through the
// headless picture box: layouts, frame edges, bands and restart intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "decoder/colour.h"
#include "decoder/fixed_tables.h"
#include "decoder/for_tests.h"
#include "decoder/numeric.h"
#include "platform/memory_target.h"
#include "support/decode_harness.h"
#include "support/jpeg_builder.h"
#include "support/mismatches.h"

namespace modJPG {
namespace {

using testing_support::BitWriter;
using testing_support::Bytes;
using testing_support::DecodeBytes;
using testing_support::FrameBuilder;
using testing_support::JpegFile;

TEST(ColourConversion, Examples) {
  struct Case {
    int16_t y, cb, cr;
    int16_t red, green, blue;
  };
  const Case cases[] = {
      {128, 0, 0, 128, 128, 128},
      {100, 10, 0, 100, 96, 117},  // green 96.5 goes to the even neighbour
      {101, 10, 0, 101, 98, 118},
      {128, -128, 127, 255, 81, 0},
      {100, 0, 4682, 0, 0, 100},   // 7 x 4682 wraps to -32762
      {-300, 0, 0, 0, 0, 0},
      {32767, 4000, 4000, 255, 255, 255},
  };
  for (const Case& c : cases) {
    int16_t red = -1, green = -1, blue = -1;
    YCbCrToRGB(c.y, c.cb, c.cr, red, green, blue);
    EXPECT_EQ(red, c.red) << c.y << " " << c.cb << " " << c.cr;
    EXPECT_EQ(green, c.green) << c.y << " " << c.cb << " " << c.cr;
    EXPECT_EQ(blue, c.blue) << c.y << " " << c.cb << " " << c.cr;
  }
}

TEST(ColourConversion, IntegerOffsetsGiveTheSameColours) {
  MakeArrays();
  BuildTables();
  testing_support::Mismatches wrong;
  const auto check = [&wrong](int16_t y, int16_t cb, int16_t cr) {
    int16_t red = 0, green = 0, blue = 0;
    int32_t fastRed = 0, fastGreen = 0, fastBlue = 0;
    YCbCrToRGB(y, cb, cr, red, green, blue);
    ConvertYCbCr(y, cb, cr, fastRed, fastGreen, fastBlue);
    wrong.Check(red == fastRed && green == fastGreen && blue == fastBlue, [&] {
      return "Y " + std::to_string(y) + ", Cb " + std::to_string(cb) + ", Cr " + std::to_string(cr);
    });
  };
  // Every chroma pair in and just past -1024..1023, at luminance values
  // below, inside and above the visible range (ties such as green 96.5 are
  // among them); and every luminance value with a spread of chroma values.
  for (int y : {-200, 0, 77, 100, 128, 255, 500})
    for (int cb = -1032; cb < 1032; ++cb)
      for (int cr = -1032; cr < 1032; ++cr) check(static_cast<int16_t>(y), static_cast<int16_t>(cb), static_cast<int16_t>(cr));
  for (int y = INT16_MIN; y <= INT16_MAX; ++y)
    for (int chroma : {-32768, -4682, -1024, -129, -10, 0, 10, 127, 1023, 4682, 32767})
      check(static_cast<int16_t>(y), static_cast<int16_t>(chroma), static_cast<int16_t>(-chroma / 2));
  // Every chroma value, wrapping products included, against a spread of the
  // other.
  for (int a = INT16_MIN; a <= INT16_MAX; ++a)
    for (int other : {-32768, -4682, -129, 0, 10, 4682, 32767}) {
      check(100, static_cast<int16_t>(a), static_cast<int16_t>(other));
      check(100, static_cast<int16_t>(other), static_cast<int16_t>(a));
    }
  EXPECT_EQ(wrong.Count(), 0) << wrong.First();
  ReleaseArrays();
}

// The vector paths' offsets, eight and sixteen at a time: wherever no tie
// is flagged, Y plus each offset, clamped, is YCbCrToRGB's colour; a
// flagged pair is a true tie of green.
TEST(ColourConversion, ChromaOffsetsGiveTheSameColours) {
  constexpr int kPairs = 16;
  for (const bool wide : {false, true}) {
    if (UseWideVectors(wide) != wide) continue;  // no AVX2 here
    SCOPED_TRACE(wide ? "two rows at a time" : "eight pixels at a time");
    testing_support::Mismatches wrong;
    const auto mismatches = [&wrong](int16_t y, const int16_t (&cb)[kPairs], const int16_t (&cr)[kPairs]) {
      int16_t red[kPairs], green[kPairs], blue[kPairs], tie[kPairs];
      ChromaOffsets(cb, cr, red, green, blue, tie);
      for (int i = 0; i < kPairs; ++i) {
        int16_t r = 0, g = 0, b = 0;
        YCbCrToRGB(y, cb[i], cr[i], r, g, b);
        const int32_t n = 5 * Mul16(7, cb[i]) + 4 * Mul16(18, cr[i]);
        const bool trueTie = ((n % 100) + 100) % 100 == 50;
        const bool right = (tie[i] != 0) == trueTie && r == std::clamp(y + red[i], 0, 255) &&
                           b == std::clamp(y + blue[i], 0, 255) && (trueTie || g == std::clamp(y + green[i], 0, 255));
        wrong.Check(right, [&] {
          return "Y " + std::to_string(y) + ", Cb " + std::to_string(cb[i]) + ", Cr " + std::to_string(cr[i]);
        });
      }
    };
    for (int y : {-200, 0, 77, 100, 128, 255, 500}) {
      for (int cb = -1032; cb < 1032; ++cb) {
        for (int cr = -1032; cr < 1032; cr += kPairs) {
          int16_t cbs[kPairs], crs[kPairs];
          for (int i = 0; i < kPairs; ++i) cbs[i] = static_cast<int16_t>(cb), crs[i] = static_cast<int16_t>(cr + i);
          mismatches(static_cast<int16_t>(y), cbs, crs);
        }
      }
    }
    // Every chroma value, wrapping products included, against a spread of
    // the other; every luminance value; and pairs inside and outside +-300
    // side by side, which take the integer and the float path in one call.
    for (int a = INT16_MIN; a <= INT16_MAX; a += kPairs) {
      for (int other : {-32768, -4682, -129, 0, 10, 4682, 32767}) {
        int16_t as[kPairs], others[kPairs];
        for (int i = 0; i < kPairs; ++i) as[i] = static_cast<int16_t>(a + i), others[i] = static_cast<int16_t>(other);
        mismatches(100, as, others);
        mismatches(100, others, as);
      }
    }
    const int16_t cbs[kPairs] = {-32768, -4682, -1024, -10, 0, 10, 1023, 4682, 3, -300, 300, 301, -301, 77, -5, 0};
    const int16_t crs[kPairs] = {0, 2341, 512, 5, 0, -5, -512, -2341, -7, 300, -300, 0, 0, -77, 299, -299};
    for (int y = INT16_MIN; y <= INT16_MAX; ++y) mismatches(static_cast<int16_t>(y), cbs, crs);
    EXPECT_EQ(wrong.Count(), 0) << wrong.First();
  }
  UseWideVectors(true);
}

uint32_t Grey(int level) {
  const uint32_t v = static_cast<uint32_t>(std::clamp(level, 0, 255));
  return 0xFF000000u | v << 16 | v << 8 | v;
}

int CountOf(const platform::EventLog& events, const std::string& line) {
  return static_cast<int>(std::count(events.begin(), events.end(), line));
}

TEST(PaintScan, TwoByOneUnitsOnATwentyPixelFrame) {
  // Units at x = 0 and x = 16; luminance blocks 10, 20 then 30, 40.
  FrameBuilder frame(20, 8, 3, 0x21);
  for (int diff : {10, 10, 0, 0, 10, 10, 0, 0}) frame.Block(diff);
  const auto result = DecodeBytes(frame.Finish());
  ASSERT_EQ(result.image.Width(), 20);
  ASSERT_EQ(result.image.Height(), 8);
  EXPECT_EQ(result.image.Pixel(0, 0), Grey(138));
  EXPECT_EQ(result.image.Pixel(8, 7), Grey(148));
  EXPECT_EQ(result.image.Pixel(16, 0), Grey(158));
  EXPECT_EQ(result.image.Pixel(19, 7), Grey(158));  // the second unit paints only columns 16..19
  EXPECT_EQ(CountOf(result.events, "refresh"), 1);
}

TEST(PaintScan, TwoByTwoUnitsAndTheLastPartialBand) {
  // A 16 x 20 frame: two bands of one 2x2 unit; the second band is painted
  // down to row 19 only.
  FrameBuilder frame(16, 20, 3, 0x22);
  for (int diff : {1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 0, 0}) frame.Block(diff);
  const auto result = DecodeBytes(frame.Finish());
  ASSERT_EQ(result.image.Height(), 20);
  EXPECT_EQ(result.image.Pixel(0, 0), Grey(129));
  EXPECT_EQ(result.image.Pixel(15, 0), Grey(130));
  EXPECT_EQ(result.image.Pixel(0, 15), Grey(131));
  EXPECT_EQ(result.image.Pixel(15, 15), Grey(132));
  EXPECT_EQ(result.image.Pixel(0, 16), Grey(133));
  EXPECT_EQ(result.image.Pixel(15, 19), Grey(134));
  EXPECT_EQ(CountOf(result.events, "refresh"), 2);
}

// A box that takes the changed rows at every Refresh, as the viewer does to
// repaint only them.
class ChangedRowsBox : public platform::MemoryPictureBox {
 public:
  ChangedRowsBox() : MemoryPictureBox(nullptr) {}
  void Refresh() override {
    const platform::PersistentImage::Rows rows = MutableImage().TakeChangedRows();
    refreshed.push_back({rows.top, rows.bottom});
  }
  std::vector<std::pair<int32_t, int32_t>> refreshed;
};

TEST(PaintScan, EachRefreshSeesTheRowsOfItsBand) {
  // 24 x 20, greyscale: three bands of three units, the last painted down to
  // row 19. The first Refresh also sees the rows the box was made with (21)
  // and resized to.
  FrameBuilder frame(24, 20, 1);
  for (int i = 0; i < 9; ++i) frame.Block(1);
  const testing_support::TempFile file(frame.Finish());
  platform::ScopedRecordingHost host(nullptr);
  ChangedRowsBox box;
  LoadJPG(file.Path(), box);
  const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 21}, {8, 16}, {16, 20}};
  EXPECT_EQ(box.refreshed, expected);
}

TEST(PaintScan, GreyscaleClampsSamples) {
  // Predictors 200 and -300 give samples 328 and -172.
  FrameBuilder frame(16, 8, 1);
  frame.Block(200);
  frame.Block(-500);
  const auto result = DecodeBytes(frame.Finish());
  EXPECT_EQ(result.image.Pixel(0, 0), Grey(255));
  EXPECT_EQ(result.image.Pixel(15, 7), Grey(0));
}

TEST(PaintScan, OneByOneChromaCoversItsOwnPixels) {
  // Cb and Cr blocks with predictors 20 and -10: every pixel converts
  // (128, 20, -10) as YCbCrToRGB does.
  FrameBuilder frame(8, 8, 3);
  for (int diff : {0, 20, -10}) frame.Block(diff);
  const auto result = DecodeBytes(frame.Finish());
  int16_t red = 0, green = 0, blue = 0;
  YCbCrToRGB(128, 20, -10, red, green, blue);
  const uint32_t expected = 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
                            static_cast<uint32_t>(blue);
  EXPECT_EQ(result.image.Pixel(3, 5), expected);
}

TEST(PaintScan, SamplingRatiosMustBeWhole) {
  // Luminance 3x1 against chrominance 2x1: 3 / 2 is no whole number.
  FrameBuilder frame(24, 8, 3, 0x31, 0x21);
  frame.Block(5);
  const auto result = DecodeBytes(frame.Finish());
  EXPECT_EQ(result.events, platform::EventLog{"message Error|Sampling Factors Not Supported."});
}

// A height of 0 is given later by a DNL segment, which is not read; a width
// of 0 is no picture at all. Either is said, and nothing is painted.
TEST(PaintScan, ZeroWidthOrHeightIsRefusedWithItsMessage) {
  const struct {
    int16_t width, height;
    std::string message;
  } cases[] = {
      {8, 0, "The image's height is 0: a DNL marker gives it, which is not supported."},
      {0, 8, "The image has a width of 0 pixels."},
  };
  for (const auto& c : cases) {
    FrameBuilder frame(c.width, c.height, 1);
    frame.Block(5);
    const auto result = DecodeBytes(frame.Finish());
    EXPECT_EQ(result.events, platform::EventLog{"message Error|" + c.message}) << c.width << " x " << c.height;
  }
}

TEST(PaintScan, RestartIntervalsResetThePredictors) {
  // Interval of 3 units across 8-unit rows: the predictor restarts at units
  // 3 and 6 of the first row and unit 1 of the second.
  FrameBuilder frame(64, 16, 1);
  frame.Restart(3);
  int unit = 0;
  for (int row = 0; row < 2; ++row) {
    for (int col = 0; col < 8; ++col, ++unit) {
      if (unit != 0 && unit % 3 == 0) frame.Marker(unit / 3 - 1);
      frame.Block(unit % 3 == 0 ? 10 : 1);  // 10, 11, 12, 10, 11, 12, ...
    }
  }
  const auto result = DecodeBytes(frame.Finish());
  for (int u = 0; u < 16; ++u) {
    const int x = (u % 8) * 8 + 4, y = (u / 8) * 8 + 4;
    EXPECT_EQ(result.image.Pixel(x, y), Grey(128 + 10 + u % 3)) << "unit " << u;
  }
}

TEST(PaintScan, RestartAfterDataEndingOnAByteBoundary) {
  // Each unit is exactly three bytes (DC size 8 + 8 bits + EOB), so every
  // interval ends on a byte boundary and the bit reader loads the marker's
  // 0xFF itself.
  FrameBuilder frame(32, 8, 1);
  frame.Restart(1);
  for (int u = 0; u < 4; ++u) {
    if (u != 0) frame.Marker(u - 1);
    frame.Block(-(129 + u));  // size 8
  }
  const auto result = DecodeBytes(frame.Finish());
  for (int u = 0; u < 4; ++u) EXPECT_EQ(result.image.Pixel(u * 8, 0), Grey(128 - 129 - u)) << u;
}

TEST(PaintScan, MissingRestartMarkerPutsTheNextIntervalInItsPlace) {
  // Interval 1, but the marker after unit 0 (RST0) is missing: RST1 ends
  // unit 1's data, so unit 1 is given up (left as the background) and
  // decoding resumes with unit 2 behind it, predictor reset.
  FrameBuilder frame(32, 8, 1);
  frame.Restart(1);
  frame.Block(10);
  frame.Block(20);
  frame.Marker(1);
  frame.Block(30);
  frame.Marker(2);
  frame.Block(40);
  const auto result = DecodeBytes(frame.Finish());
  EXPECT_EQ(result.image.Pixel(0, 0), Grey(128 + 10));
  EXPECT_EQ(result.image.Pixel(8, 0), platform::kWorkspaceRgb);
  EXPECT_EQ(result.image.Pixel(16, 0), Grey(128 + 30));
  EXPECT_EQ(result.image.Pixel(24, 0), Grey(128 + 40));
}

// The data ends inside a band: the walk paints the unit that reads into
// the end of the file too, and the rest of the band is the background,
// also where the box showed another picture of that size just before
// (nothing of the last picture shows).
TEST(PaintScan, DataEndingInsideABandLeavesTheRestOfItTheBackground) {
  FrameBuilder whole(32, 16, 1);
  for (int u = 0; u < 8; ++u) whole.Block(u == 0 ? 60 : 0);
  FrameBuilder cut(32, 16, 1);
  for (int u = 0; u < 5; ++u) cut.Block(u == 0 ? 10 : 0);
  const testing_support::TempFile first(whole.Finish(), "whole.jpg"), second(cut.Finish(), "cut.jpg");
  for (const auto& paths : {std::vector<std::string>{second.Path()}, std::vector<std::string>{first.Path(), second.Path()}}) {
    SCOPED_TRACE(paths.size() == 1 ? "in a fresh box" : "after a whole picture");
    const auto result = testing_support::DecodePaths(paths);
    ASSERT_EQ(result.image.Width(), 32);
    for (int u = 0; u < 8; ++u) {
      const uint32_t expected = u < 6 ? Grey(128 + 10) : platform::kWorkspaceRgb;
      EXPECT_EQ(result.image.Pixel(u % 4 * 8 + 3, u / 4 * 8 + 5), expected) << "unit " << u;
    }
  }
}

// A second scan of the whole frame whose data ends inside a band: the units
// it does not reach keep what the first scan painted.
TEST(PaintScan, ScanEndingInsideABandKeepsWhatAnEarlierScanPainted) {
  FrameBuilder first(32, 16, 1);
  for (int u = 0; u < 8; ++u) first.Block(u == 0 ? 60 : 0);
  FrameBuilder second(32, 16, 1);
  for (int u = 0; u < 5; ++u) second.Block(u == 0 ? 10 : 0);
  Bytes file = first.Finish();
  file.resize(file.size() - 2);  // no end of image between the scans
  const Bytes cut = second.Finish();
  const uint8_t kStartOfScan[] = {0xFF, 0xDA};
  const auto sos = std::search(cut.begin(), cut.end(), std::begin(kStartOfScan), std::end(kStartOfScan));
  ASSERT_NE(sos, cut.end());
  file.insert(file.end(), sos, cut.end());
  const auto result = DecodeBytes(file);
  for (int u = 0; u < 8; ++u) {
    EXPECT_EQ(result.image.Pixel(u % 4 * 8 + 3, u / 4 * 8 + 5), Grey(u < 6 ? 128 + 10 : 128 + 60)) << "unit " << u;
  }
}

TEST(PaintScan, StuffedFirstBytesOfScanAndInterval) {
  // Tables where '1' is DC size 0 and '1' is end of block: four flat grey
  // blocks are the bits 11111111, the byte FF, stuffed as FF 00. That is the
  // first byte of the scan and the first byte after the restart marker.
  JpegFile file;
  file.Soi().FlatDqt(0, 8);
  file.Segment(0xC4, testing_support::DhtSegment(0x00, {2}, {5, 0}));
  file.Segment(0xC4, testing_support::DhtSegment(0x10, {2}, {0x11, 0x00}));
  file.Sof(16, 32, {{1, 0x11, 0}});
  file.Segment(0xDD, {0, 4});
  file.Sos({{1, 0x00}});
  file.Raw({0xFF, 0x00, 0xFF, 0xD0, 0xFF, 0x00}).Eoi();
  const auto result = DecodeBytes(file.bytes());
  for (int y : {0, 15})
    for (int x : {0, 31}) EXPECT_EQ(result.image.Pixel(x, y), Grey(128)) << x << "," << y;
}

TEST(Driver, MessagesOfHandcraftedFiles) {
  struct Case {
    const char* name;
    Bytes file;
    std::string message;
  };
  JpegFile noTables;
  noTables.Soi().Sof(8, 8, {{1, 0x11, 0}, {2, 0x11, 1}, {3, 0x11, 1}}).Sos({{1, 0x00}, {2, 0x11}, {3, 0x11}}).Eoi();
  JpegFile twelveBit;
  twelveBit.Soi().Sof(8, 8, {{1, 0x11, 0}}, 0xC1, 12);
  Bytes quantizerAbove32767(129, 0x00);
  quantizerAbove32767[0] = 0x10;  // 16-bit table 0, its first value 0x8000
  quantizerAbove32767[1] = 0x80;
  JpegFile sixteenBitDqt;
  sixteenBitDqt.Soi().Segment(0xDB, quantizerAbove32767);
  JpegFile twoComponentScan;
  twoComponentScan.Soi().Segment(0xDA, {5, 1, 0x00, 2, 0x11, 3, 0x11, 1, 0x00, 2, 0x00, 0, 63, 0});
  JpegFile hugeFrame;
  hugeFrame.Soi().Sof(40000, 8, {{1, 0x11, 0}});
  JpegFile badDht;
  badDht.Soi().Segment(0xC4, testing_support::DhtSegment(0x04, {1}, {0}));
  const Case cases[] = {
      {"colour scan without tables", noTables.bytes(), "Unexpected file format."},
      {"12-bit SOF1", twelveBit.bytes(), "Error getting Start Of Frame 1 Marker."},
      {"16-bit quantizer above 32767", sixteenBitDqt.bytes(), "Error getting quantization tables."},
      {"five-component scan", twoComponentScan.bytes(), "Error getting SOS marker."},
      {"frame taller than 32767", hugeFrame.bytes(), "Error getting Start Of Frame 0 Marker."},
      {"Huffman table 4", badDht.bytes(), "Error getting Huffman tables."},
  };
  for (const Case& c : cases) {
    const auto result = DecodeBytes(c.file);
    EXPECT_EQ(result.events, platform::EventLog{"message Error|" + c.message}) << c.name;
  }
}

}  // namespace
}  // namespace modJPG
