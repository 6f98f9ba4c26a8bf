// Whole files, as cjpeg writes them, through LoadJPG: every pixel must be the
// reference decoder's, and the picture must stay close to libjpeg-turbo's
// decode of the same file, which does its arithmetic differently (a separable
// fixed-point transform, the JFIF colour coefficients).
#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>

#include "e2e_decode/e2e_support.h"
#include "e2e_decode/reference_decoder.h"
#include "support/corpus.h"

namespace {

using e2e::Bytes;
using e2e::RgbImage;

enum class Sampling { kGrey, k1x1, k2x1, k2x2, k4x1, k4x2 };

// What cjpeg is given: a synthetic picture of the given size, or the photo.
struct Source {
  int width;
  int height;
  bool photo;
};

constexpr Source Synthetic(int width, int height) { return {width, height, false}; }
constexpr Source kPhoto{100, 68, true};

struct Case {
  Sampling sampling;
  int quality;
  Source source;
  const char* restart;  // cjpeg's -restart: "1" one interval per band, "5B" every 5 units; "" none
};

std::string SamplingName(Sampling sampling) {
  switch (sampling) {
    case Sampling::kGrey: return "grey";
    case Sampling::k1x1: return "1x1";
    case Sampling::k2x1: return "2x1";
    case Sampling::k2x2: return "2x2";
    case Sampling::k4x1: return "4x1";
    case Sampling::k4x2: return "4x2";
  }
  return "?";
}

std::string Describe(const Case& c) {
  std::string text = SamplingName(c.sampling) + " q" + std::to_string(c.quality) + " " +
                     (c.source.photo ? "photo " : "synthetic ") + std::to_string(c.source.width) + "x" +
                     std::to_string(c.source.height);
  return *c.restart ? text + " restart " + c.restart : text;
}

// -baseline keeps every quantizer within 8 bits, also at quality 10.
std::string CjpegOptions(const Case& c) {
  std::string options = "-baseline -quality " + std::to_string(c.quality);
  options += c.sampling == Sampling::kGrey ? " -grayscale" : " -sample " + SamplingName(c.sampling);
  return *c.restart ? options + " -restart " + c.restart : options;
}

Bytes Encode(const Case& c) {
  const RgbImage picture = c.source.photo ? e2e::CorpusPhoto() : e2e::SyntheticPicture(c.source.width, c.source.height);
  return e2e::EncodeWithCjpeg(picture, CjpegOptions(c));
}

struct Decoded {
  RgbImage image;
  double psnr;  // against libjpeg-turbo
};

// The decode must be clean, exactly the reference's, and at least 30 dB PSNR
// against libjpeg-turbo's, which catches gross errors the reference might share.
Decoded DecodeAndCheck(const Bytes& jpeg) {
  platform::EventLog events;
  Decoded decoded{e2e::DecodeWithTessaly(jpeg, &events), 0};
  EXPECT_EQ(e2e::Messages(events), "");
  EXPECT_TRUE(e2e::SameImage(reference::Decode(jpeg), decoded.image)) << "against the reference decoder";
  decoded.psnr = e2e::Psnr(decoded.image, e2e::DecodeWithTurbo(jpeg));
  EXPECT_GE(decoded.psnr, 30.0) << "dB against libjpeg-turbo";
  return decoded;
}

// Each layout at low, middle and high quality, in sizes of one pixel, of
// partial units on both edges (17 x 33, 1001 x 67) and of several bands
// (4:1:1 and its 4x2 kin, chroma samples four pixels wide, in fewer);
// then the corpus's camera photo in three layouts.
constexpr Case kCases[] = {
    {Sampling::kGrey, 10, Synthetic(300, 200), ""},   {Sampling::kGrey, 75, Synthetic(17, 33), "1"},
    {Sampling::kGrey, 100, Synthetic(1, 1), ""},      {Sampling::kGrey, 90, Synthetic(1001, 67), "5B"},
    {Sampling::k1x1, 10, Synthetic(17, 33), ""},      {Sampling::k1x1, 50, Synthetic(300, 200), "5B"},
    {Sampling::k1x1, 100, Synthetic(1, 1), "1"},      {Sampling::k1x1, 95, Synthetic(1001, 67), ""},
    {Sampling::k2x1, 10, Synthetic(1001, 67), "1"},   {Sampling::k2x1, 75, Synthetic(300, 200), ""},
    {Sampling::k2x1, 100, Synthetic(17, 33), "5B"},   {Sampling::k2x1, 30, Synthetic(1, 1), ""},
    {Sampling::k2x2, 10, Synthetic(1, 1), "5B"},      {Sampling::k2x2, 50, Synthetic(17, 33), ""},
    {Sampling::k2x2, 90, Synthetic(300, 200), "1"},   {Sampling::k2x2, 100, Synthetic(1001, 67), ""},
    {Sampling::k4x1, 75, Synthetic(300, 200), ""},    {Sampling::k4x1, 95, Synthetic(1001, 67), "5B"},
    {Sampling::k4x2, 50, Synthetic(17, 33), ""},      {Sampling::k4x2, 90, Synthetic(300, 200), ""},
};
constexpr Case kPhotoCases[] = {
    {Sampling::kGrey, 85, kPhoto, ""},
    {Sampling::k2x1, 85, kPhoto, ""},
    {Sampling::k2x2, 60, kPhoto, "1"},
};

void ExpectCasesDecode(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    testing::Test::RecordProperty(Describe(c) + " psnr", std::to_string(DecodeAndCheck(Encode(c)).psnr));
  }
}

TEST(BaselineDecode, MatchesReferenceExactlyAndLibjpegTurboClosely) { ExpectCasesDecode(kCases); }

TEST(BaselineDecode, CorpusPhotoMatchesReferenceExactlyAndLibjpegTurboClosely) {
  SKIP_WITHOUT_CORPUS();
  ExpectCasesDecode(kPhotoCases);
}

// Restart markers change how the coefficients are coded, not what they are:
// with markers every interval, or every few units across band ends, a file
// must decode to the very pixels of the same picture coded without them.
constexpr Case kRestartCases[] = {
    {Sampling::kGrey, 75, Synthetic(300, 200), "1"}, {Sampling::k1x1, 90, Synthetic(17, 33), "5B"},
    {Sampling::k2x1, 50, Synthetic(1001, 67), "1"},  {Sampling::k2x2, 100, Synthetic(300, 200), "5B"},
};
constexpr Case kPhotoRestartCase = {Sampling::k2x2, 40, kPhoto, "2B"};

void ExpectRestartsChangeNoPixel(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    Case withoutMarkers = c;
    withoutMarkers.restart = "";
    const Bytes markedJpeg = Encode(c);
    const Bytes plainJpeg = Encode(withoutMarkers);
    ASSERT_GT(e2e::CountRestartMarkers(markedJpeg), 0);
    ASSERT_EQ(e2e::CountRestartMarkers(plainJpeg), 0);
    const Decoded marked = DecodeAndCheck(markedJpeg);
    const Decoded plain = DecodeAndCheck(plainJpeg);
    EXPECT_NEAR(marked.psnr, plain.psnr, 0.5);
    EXPECT_TRUE(e2e::SameImage(plain.image, marked.image)) << "against the file without restart markers";
  }
}

TEST(BaselineDecode, RestartIntervalsDecodeAsCleanlyAsFilesWithout) { ExpectRestartsChangeNoPixel(kRestartCases); }

TEST(BaselineDecode, CorpusPhotoRestartIntervalsDecodeAsCleanlyAsWithout) {
  SKIP_WITHOUT_CORPUS();
  ExpectRestartsChangeNoPixel({&kPhotoRestartCase, 1});
}

// The first quantization table's precision nibble, from the file's first DQT.
int FirstQuantPrecision(const Bytes& jpeg) {
  for (size_t i = 2; i + 4 < jpeg.size(); i += 2 + (static_cast<size_t>(jpeg[i + 2]) << 8 | jpeg[i + 3])) {
    if (jpeg[i + 1] == 0xDB) return jpeg[i + 4] >> 4;
  }
  return -1;
}

// Without -baseline, cjpeg writes quantizers above 255 as 16-bit values at
// quality 22 and below (in an SOF1 or SOF2 frame); they decode with the same
// arithmetic as 8-bit ones.
TEST(BaselineDecode, SixteenBitQuantizersAtLowQuality) {
  struct LowQuality {
    const char* options;
    bool sequential;  // the reference decoder reads sequential files only
  };
  constexpr LowQuality kLayouts[] = {
      {"-grayscale", true}, {"-sample 2x2", true}, {"-progressive -sample 2x2", false}};
  const RgbImage picture = e2e::SyntheticPicture(300, 200);
  for (int quality : {5, 10, 20}) {
    for (const LowQuality& layout : kLayouts) {
      SCOPED_TRACE(std::string(layout.options) + " q" + std::to_string(quality));
      const Bytes jpeg = e2e::EncodeWithCjpeg(picture, std::string(layout.options) + " -quality " + std::to_string(quality));
      ASSERT_EQ(FirstQuantPrecision(jpeg), 1);
      platform::EventLog events;
      const RgbImage decoded = e2e::DecodeWithTessaly(jpeg, &events);
      EXPECT_EQ(e2e::Messages(events), "");
      EXPECT_GE(e2e::Psnr(decoded, e2e::DecodeWithTurbo(jpeg)), 30.0) << "dB against libjpeg-turbo";
      if (layout.sequential) {
        EXPECT_TRUE(e2e::SameImage(reference::Decode(jpeg), decoded));
      }
    }
  }
}

// Squares of 32 x 32 pixels, one colour each, every 16 x 16 of them a shade
// lighter or darker: the same offset to red, green and blue moves luminance
// alone. In every layout each block holds one level, and the chrominance of
// a square is one level.
RgbImage Squares(int width, int height) {
  RgbImage picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int square = x / 32 * 7 + y / 32 * 3;
      const int shade = (x / 16 * 5 + y / 16 * 3) % 7 * 8 - 24;
      uint8_t* rgb = picture.At(x, y);
      rgb[0] = static_cast<uint8_t>(40 + square * 37 % 160 + shade);
      rgb[1] = static_cast<uint8_t>(200 - square * 23 % 160 + shade);
      rgb[2] = static_cast<uint8_t>(40 + square * 59 % 160 + shade);
    }
  }
  return picture;
}

// A unit whose blocks are all flat, each component's at one level, is filled
// as one colour: the same pixels as painted one by one; a unit of flat
// blocks at several levels is painted pixel by pixel. At quality 100 the
// levels are the same in every layout, so every layout, whole units
// and those cut by the frame's edges, luminance the largest component or
// not, sequential or from a progressive file's store, paints the picture of
// the 1x1 layout, which the reference decoder paints pixel by pixel.
TEST(BaselineDecode, FlatUnitsPaintAsTheirPixels) {
  const RgbImage picture = Squares(100, 70);
  platform::EventLog events;
  const Bytes plain = e2e::EncodeWithCjpeg(picture, "-baseline -quality 100 -sample 1x1");
  const RgbImage expected = e2e::DecodeWithTessaly(plain, &events);
  ASSERT_TRUE(e2e::SameImage(reference::Decode(plain), expected));
  for (const char* sampling : {"1x1", "2x2", "4x2,1x1,1x1", "1x1,2x2,1x1", "2x1,1x2,1x1"}) {
    for (const char* kind : {"-baseline", "-progressive"}) {
      SCOPED_TRACE(std::string(kind) + " " + sampling);
      const Bytes jpeg = e2e::EncodeWithCjpeg(picture, std::string(kind) + " -quality 100 -sample " + sampling);
      EXPECT_TRUE(e2e::SameImage(expected, e2e::DecodeWithTessaly(jpeg, &events)));
    }
  }
  const Bytes grey = e2e::EncodeWithCjpeg(picture, "-baseline -quality 100 -grayscale");
  EXPECT_TRUE(e2e::SameImage(reference::Decode(grey), e2e::DecodeWithTessaly(grey, &events)));
}

// All black at quality 100: the first unit's DC difference is -1024, coded as
// 111111110 and then 01111111111, so the data starts with FF, stuffed as FF 00.
// Decoded, -1024 * 8 / 64 + 128 = 0 in every sample.
TEST(BaselineDecode, StuffedFirstDataByteDecodesToBlack) {
  const RgbImage black(20, 12);
  const Bytes jpeg = e2e::EncodeWithCjpeg(black, "-baseline -grayscale -quality 100");
  const size_t data = e2e::ScanDataStart(jpeg);
  ASSERT_LT(data + 1, jpeg.size());
  ASSERT_EQ(jpeg[data], 0xFF);
  ASSERT_EQ(jpeg[data + 1], 0x00);
  platform::EventLog events;
  EXPECT_TRUE(e2e::SameImage(black, e2e::DecodeWithTessaly(jpeg, &events)));
  EXPECT_EQ(e2e::Messages(events), "");
}

RgbImage Checkerboard(int width, int height, uint8_t dark, uint8_t light) {
  RgbImage board(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) std::fill_n(board.At(x, y), 3, (x + y) % 2 == 0 ? dark : light);
  }
  return board;
}

// The bit that empties the last byte before the end-of-image marker reads as
// 0. An 8 x 8 greyscale checkerboard of 60 and 195 at quality 50 ends its data
// on a byte boundary inside the value of coefficient (7, 7): -4, coded 011,
// is read as 010, -5, which moves samples by up to 99 * 15 / 64. libjpeg-turbo
// reads the bit as it is: clearing it changes its picture.
TEST(BaselineDecode, LastBitBeforeEndOfImageReadsAsZero) {
  const Bytes jpeg = e2e::EncodeWithCjpeg(Checkerboard(8, 8, 60, 195), "-baseline -grayscale -quality 50");
  Bytes cleared = jpeg;
  cleared[cleared.size() - 3] &= 0xFE;  // the last data byte, before FF D9
  ASSERT_NE(cleared, jpeg) << "the data does not end in a 1 bit";
  ASSERT_FALSE(e2e::SameImage(e2e::DecodeWithTurbo(jpeg), e2e::DecodeWithTurbo(cleared)))
      << "the last 1 bit is padding, not data";
  platform::EventLog events;
  const RgbImage decoded = e2e::DecodeWithTessaly(jpeg, &events);
  EXPECT_EQ(e2e::Messages(events), "");
  EXPECT_TRUE(e2e::SameImage(e2e::DecodeWithTessaly(cleared, &events), decoded));
  EXPECT_TRUE(e2e::SameImage(reference::Decode(jpeg), decoded));
}

}  // namespace
