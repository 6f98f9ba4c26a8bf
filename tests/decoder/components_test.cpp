// Frames as cameras and editors write them: sampling factors per component,
// shared and redefined tables, identifiers other than 1, 2, 3, RGB frames.
// The fixtures are DC only (see FrameBuilder): a luminance block of
// predictor p paints 128 + p, a chrominance block p.
#include <gtest/gtest.h>

#include "decoder/colour.h"
#include "support/jpeg_builder.h"

namespace modJPG {
namespace {

using testing_support::Bytes;
using testing_support::DecodeBytes;
using testing_support::FrameBuilder;

uint32_t Rgb(int red, int green, int blue) {
  return 0xFF000000u | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue);
}

uint32_t Converted(int16_t y, int16_t cb, int16_t cr) {
  int16_t red = 0, green = 0, blue = 0;
  YCbCrToRGB(y, cb, cr, red, green, blue);
  return Rgb(red, green, blue);
}

// A one-unit frame: luminance blocks with predictors 1, 2, 3, ... in
// decoding order, then Cb and Cr blocks; where each lands shows the layout.
struct LayoutCase {
  const char* name;
  uint8_t luma;    // H << 4 | V
  uint8_t chroma;  // for Cb and Cr
  int width, height;
  // Pixel probes: (x, y) and the luminance block (1-based) and chroma block
  // (1-based within Cb) expected there.
  struct Probe {
    int x, y, lumaBlock, chromaBlock;
  };
  std::vector<Probe> probes;
};

TEST(Components, UnitsFollowEachComponentsSamplingFactors) {
  const LayoutCase cases[] = {
      {"1x2: two luminance blocks stacked", 0x12, 0x11, 8, 16, {{0, 0, 1, 1}, {7, 8, 2, 1}, {7, 15, 2, 1}}},
      {"4x1: four side by side", 0x41, 0x11, 32, 8, {{0, 0, 1, 1}, {9, 3, 2, 1}, {17, 3, 3, 1}, {31, 7, 4, 1}}},
      {"3x2: three by two", 0x32, 0x11, 24, 16, {{8, 0, 2, 1}, {16, 8, 6, 1}, {0, 15, 4, 1}}},
      {"2x2 with chroma 1x2", 0x22, 0x12, 16, 16, {{0, 0, 1, 1}, {15, 0, 2, 1}, {0, 8, 3, 2}, {15, 15, 4, 2}}},
      {"2x2 with chroma 2x1", 0x22, 0x21, 16, 16, {{0, 0, 1, 1}, {15, 0, 2, 2}, {0, 15, 3, 1}, {15, 15, 4, 2}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameBuilder frame(static_cast<uint16_t>(c.width), static_cast<uint16_t>(c.height),
                       {{1, c.luma, 0, 0x00}, {2, c.chroma, 1, 0x11}, {3, c.chroma, 1, 0x11}});
    const int lumaBlocks = (c.luma >> 4) * (c.luma & 15);
    const int chromaBlocks = (c.chroma >> 4) * (c.chroma & 15);
    for (int b = 0; b < lumaBlocks; ++b) frame.Block(1);  // predictors 1, 2, 3, ...
    for (int b = 0; b < chromaBlocks; ++b) frame.Block(10);  // Cb 10, 20, ...
    for (int b = 0; b < chromaBlocks; ++b) frame.Block(-5);  // Cr -5, -10, ...
    const auto result = DecodeBytes(frame.Finish());
    ASSERT_EQ(result.image.Width(), c.width);
    for (const auto& p : c.probes) {
      const auto cb = static_cast<int16_t>(10 * p.chromaBlock);
      const auto cr = static_cast<int16_t>(-5 * p.chromaBlock);
      EXPECT_EQ(result.image.Pixel(p.x, p.y), Converted(static_cast<int16_t>(128 + p.lumaBlock), cb, cr))
          << "at " << p.x << "," << p.y;
    }
  }
}

TEST(Components, ChrominanceIsNotLevelShiftedWhateverItsTable) {
  // Cb and Cr sharing luminance's DC table 0 still paint neutral grey.
  FrameBuilder frame(8, 8, {{1, 0x11, 0, 0x00}, {2, 0x11, 0, 0x00}, {3, 0x11, 0, 0x00}});
  for (int b = 0; b < 3; ++b) frame.Block(0);
  EXPECT_EQ(DecodeBytes(frame.Finish()).image.Pixel(4, 4), Rgb(128, 128, 128));
}

TEST(Components, RolesFollowFrameOrderForOtherIdentifiers) {
  // Identifiers 0, 1, 2 are Y, Cb, Cr as 1, 2, 3 would be.
  FrameBuilder frame(8, 8, {{0, 0x11, 0, 0x00}, {1, 0x11, 1, 0x11}, {2, 0x11, 1, 0x11}});
  for (int diff : {20, 30, -40}) frame.Block(diff);
  const auto result = DecodeBytes(frame.Finish());
  EXPECT_EQ(result.image.Pixel(0, 0), Converted(148, 30, -40));
}

TEST(Components, RgbFramesPaintWithoutConversion) {
  // Adobe transform 0, or identifiers R, G, B: each component level-shifted
  // like luminance and painted as it is.
  const Bytes adobeRgb = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 0};
  const Bytes adobeYcc = {0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 1};
  struct Case {
    const char* name;
    uint8_t ids[3];
    Bytes segments;
    uint32_t expected;
  };
  const Case cases[] = {
      {"Adobe transform 0", {1, 2, 3}, adobeRgb, Rgb(148, 158, 88)},
      {"identifiers R G B", {'R', 'G', 'B'}, {}, Rgb(148, 158, 88)},
      {"Adobe transform 1 overrides R G B", {'R', 'G', 'B'}, adobeYcc, Converted(148, 30, -40)},
  };
  for (const Case& c : cases) {
    FrameBuilder frame(8, 8, {{c.ids[0], 0x11, 0, 0x00}, {c.ids[1], 0x11, 1, 0x11}, {c.ids[2], 0x11, 1, 0x11}},
                       c.segments);
    for (int diff : {20, 30, -40}) frame.Block(diff);
    EXPECT_EQ(DecodeBytes(frame.Finish()).image.Pixel(3, 3), c.expected) << c.name;
  }
}

TEST(Components, ScansNeedEveryTableTheyReferTo) {
  // All components on quantization table 0 and Huffman tables 0: accepted.
  FrameBuilder shared(8, 8, {{1, 0x11, 0, 0x00}, {2, 0x11, 0, 0x00}, {3, 0x11, 0, 0x00}});
  for (int b = 0; b < 3; ++b) shared.Block(0);
  EXPECT_EQ(DecodeBytes(shared.Finish()).image.Pixel(0, 0), Rgb(128, 128, 128));

  // Huffman table 2 or quantization table 3 never defined: refused.
  FrameBuilder noHuffman(8, 8, {{1, 0x11, 0, 0x00}, {2, 0x11, 1, 0x22}, {3, 0x11, 1, 0x11}});
  EXPECT_EQ(DecodeBytes(noHuffman.Finish()).events, platform::EventLog{"message Error|Unexpected file format."});
  FrameBuilder noQuant(8, 8, {{1, 0x11, 3, 0x00}});
  EXPECT_EQ(DecodeBytes(noQuant.Finish()).events, platform::EventLog{"message Error|Unexpected file format."});
}

TEST(Components, TablesRedefinedBetweenScansTakeEffect) {
  // Two greyscale scans of one 8x8 frame. Between them DC table 0 becomes
  // the table 0 -> size 0, 1 -> size 3 (one bit each): the second scan's
  // bits 1 011 1... decode only with the new table, to predictor +3.
  FrameBuilder frame(8, 8, 1);
  frame.Block(10);
  Bytes file = frame.Finish();
  file.resize(file.size() - 2);  // drop EOI
  const Bytes redefined = testing_support::DhtSegment(0x00, {2}, {0, 3});
  const Bytes dht = testing_support::WithLength(redefined);
  file.insert(file.end(), {0xFF, 0xC4});
  file.insert(file.end(), dht.begin(), dht.end());
  file.insert(file.end(), {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00});
  // DC: '1' (size 3), value bits 011 (= -4)... AC EOB with the identity
  // table is the byte 00: bits 1011 0000 0000 1111.
  file.insert(file.end(), {0xB0, 0x0F, 0xFF, 0xD9});
  const auto result = DecodeBytes(file);
  EXPECT_EQ(result.image.Pixel(0, 0), Rgb(128 - 4, 128 - 4, 128 - 4));
}

}  // namespace
}  // namespace modJPG
