// Frame header, quantization tables and scan header, read directly from
// buffers that start at the segment's length field.
#include <gtest/gtest.h>

#include <algorithm>

#include "decoder/byte_source.h"
#include "decoder/segments.h"
#include "support/jpeg_builder.h"

namespace modJPG {
namespace {

using testing_support::Bytes;
using testing_support::LoadBuffer;
using testing_support::WithLength;

// Checks the segment readers against small hand-built byte buffers whose expected results can be
// worked out by hand. Builders assemble a segment's bytes, LoadBuffer makes them the decoder's
// input, and a reader is called with no marker in front. Readers report 1 or 0 and leave their
// results in shared decoder state, such as the image size, the quantization tables and the file
// position, which the tests then inspect. Because that state outlives a reader's call, each loaded
// buffer is released before the next case loads its own.
class SegmentTest : public ::testing::Test {
 protected:
  // Runs also when an ASSERT ends a test early. Tests that loop have already released their last
  // buffer by then, so ReleaseBuffer must accept a repeated call.
  void TearDown() override { testing_support::ReleaseBuffer(); }
};

// Components come as triples of identifier, sampling factors and quantization table number. The
// count byte is derived from them: 12 bytes give 4 components, an empty list gives 0.
Bytes Sof(uint8_t precision, uint16_t height, uint16_t width, const Bytes& components) {
  Bytes body = {precision, static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                static_cast<uint8_t>(components.size() / 3)};
  for (uint8_t b : components) body.push_back(b);
  return WithLength(body);
}

TEST_F(SegmentTest, FrameHeaderComponentsInFrameOrder) {
  Bytes bytes = Sof(8, 33, 17, {1, 0x22, 0, 2, 0x11, 1, 3, 0x12, 3, 4, 0x44, 2});
  // A sentinel behind the header: reading it back at the end shows where the reader stopped.
  bytes.push_back(0xAB);
  LoadBuffer(bytes);
  ASSERT_EQ(ReadSOF(), 1);
  EXPECT_EQ(ImgHeight, 33);
  EXPECT_EQ(ImgWidth, 17);
  ASSERT_EQ(FrameComponentCount, 4);
  // The high nibble is the horizontal factor, the low one the vertical: 0x12 gives H 1 and V 2.
  const FrameComponent expected[] = {{1, 2, 2, 0}, {2, 1, 1, 1}, {3, 1, 2, 3}, {4, 4, 4, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(FrameComponents[i].Id, expected[i].Id) << i;
    EXPECT_EQ(FrameComponents[i].H, expected[i].H) << i;
    EXPECT_EQ(FrameComponents[i].V, expected[i].V) << i;
    EXPECT_EQ(FrameComponents[i].Tq, expected[i].Tq) << i;
  }
  EXPECT_EQ(ReadByte(), 0xAB);  // every byte of the header taken, no more
}

TEST_F(SegmentTest, FrameHeaderRefusals) {
  // Sizes that none of the refused headers carry, so a partial write would show. The last three
  // cases fail on component data, which follows the size, so the size may be stored only once the
  // components have passed.
  ImgHeight = 5;
  ImgWidth = 6;
  const Bytes refused[] = {
      Sof(12, 100, 100, {1, 0x11, 0}),       // 12-bit samples
      Sof(8, 32768, 100, {1, 0x11, 0}),      // taller than 32767
      Sof(8, 100, 40000, {1, 0x11, 0}),      // wider than 32767
      Sof(8, 10, 10, {1, 0x11, 4}),          // quantization table 4
      Sof(8, 10, 10, {1, 0x51, 0}),          // horizontal factor 5
      Sof(8, 10, 10, {1, 0x10, 0}),          // vertical factor 0
  };
  for (const Bytes& bytes : refused) {
    LoadBuffer(bytes);
    EXPECT_EQ(ReadSOF(), 0);
    EXPECT_EQ(ImgHeight, 5);
    EXPECT_EQ(ImgWidth, 6);
    testing_support::ReleaseBuffer();
  }
}

TEST_F(SegmentTest, FrameHeaderWithoutComponents) {
  // A header listing no components is accepted and sets the size, but the earlier count stays.
  FrameComponentCount = 3;
  LoadBuffer(Sof(8, 7, 9, {}));
  EXPECT_EQ(ReadSOF(), 1);
  EXPECT_EQ(ImgHeight, 7);
  EXPECT_EQ(ImgWidth, 9);
  EXPECT_EQ(FrameComponentCount, 3);
}

// A quantization segment whose k-th value is base + k in each table: one
// byte each where the precision nibble is 0, otherwise two, big-endian.
Bytes Dqt(uint16_t length, std::initializer_list<uint8_t> precisionAndTables, uint16_t base = 1) {
  // The length is written as given, not computed from the tables, so a case can make the two
  // disagree. A matching length is 2 + 65 per 8-bit table and 129 per 16-bit one.
  Bytes out = {static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
  for (uint8_t pt : precisionAndTables) {
    out.push_back(pt);
    for (int k = 0; k < 64; ++k) {
      const uint16_t value = static_cast<uint16_t>(base + k);
      if ((pt >> 4) != 0) out.push_back(static_cast<uint8_t>(value >> 8));
      out.push_back(static_cast<uint8_t>(value));
    }
  }
  return out;
}

TEST_F(SegmentTest, QuantizationTablesInNaturalOrder) {
  LoadBuffer(Dqt(67, {0x01}));
  ASSERT_EQ(ReadDQT(QuantTables.get()), 1);
  EXPECT_TRUE(Defined->quant[1]);
  EXPECT_FALSE(Defined->quant[0]);
  EXPECT_EQ(QuantTables[1][0][0], 1);
  EXPECT_EQ(QuantTables[1][0][1], 2);
  // Values arrive in zigzag order, so the third one, 3, belongs at row 1, column 0.
  EXPECT_EQ(QuantTables[1][1][0], 3);
  EXPECT_EQ(QuantTables[1][7][7], 64);
  EXPECT_EQ(QuantTables[0][0][0], 0);
  EXPECT_EQ(FilePos, 67);
}

TEST_F(SegmentTest, SixteenBitQuantizersBigEndian) {
  // 0x12 is precision 1, table 2. The first value, 1000, is stored as 03 E8, so swapped bytes
  // would not pass.
  LoadBuffer(Dqt(131, {0x12}, 1000));
  ASSERT_EQ(ReadDQT(QuantTables.get()), 1);
  EXPECT_EQ(QuantTables[2][0][0], 1000);
  EXPECT_EQ(QuantTables[2][0][1], 1001);
  EXPECT_EQ(QuantTables[2][1][0], 1002);
  EXPECT_EQ(QuantTables[2][7][7], 1063);
  EXPECT_EQ(FilePos, 131);
}

TEST_F(SegmentTest, QuantizationSegmentLengths) {
  struct Case {
    const char* name;
    Bytes bytes;
    int16_t result;
    int defined;  // how many of tables 0..3 are defined afterwards
    int32_t endsAt;
  };
  // The length decides whether another table follows, not where one ends: with length 20 the whole
  // table is still read, up to 67. A bad precision or table number stops right behind its byte, at
  // 3. Base 32767 - 62 makes the last value 32768, so that refusal comes only after all 64 values,
  // at 131.
  const Case cases[] = {
      {"two tables", Dqt(132, {0x00, 0x01}), 1, 2, 132},
      {"length below one table", Dqt(20, {0x00}), 1, 1, 67},
      {"16-bit table", Dqt(131, {0x10}), 1, 1, 131},
      {"8-bit, then 16-bit table", Dqt(196, {0x00, 0x11}), 1, 2, 196},
      {"16-bit, then 8-bit table", Dqt(196, {0x10, 0x01}), 1, 2, 196},
      {"16-bit value above 32767", Dqt(131, {0x10}, 32767 - 62), 0, 0, 3 + 2 * 64},
      {"16-bit values up to 32767", Dqt(131, {0x10}, 32767 - 63), 1, 1, 131},
      {"precision 2", Dqt(67, {0x20}), 0, 0, 3},
      {"length 2: no table", Dqt(2, {}), 1, 0, 2},
      {"table number 3", Dqt(67, {0x03}), 1, 1, 67},
      {"table number 4", Dqt(67, {0x04}), 0, 0, 3},
  };
  for (const Case& c : cases) {
    LoadBuffer(c.bytes);
    EXPECT_EQ(ReadDQT(QuantTables.get()), c.result) << c.name;
    // Counts this case's tables alone, so no flag may survive from the case before.
    EXPECT_EQ(std::count(std::begin(Defined->quant), std::end(Defined->quant), true), c.defined) << c.name;
    EXPECT_EQ(FilePos, c.endsAt) << c.name;
    testing_support::ReleaseBuffer();
  }
}

// A frame of components 1, 2, 3 (or the given identifiers).
void SetFrame(std::initializer_list<int16_t> ids = {1, 2, 3}) {
  FrameComponentCount = static_cast<int16_t>(ids.size());
  int i = 0;
  for (int16_t id : ids) FrameComponents[i++] = {id, 1, 1, 0};
}

TEST_F(SegmentTest, ScanHeaders) {
  struct Case {
    const char* name;
    Bytes body;  // behind the length field
    int16_t result;
  };
  // Each body holds a count, pairs of selector and table numbers, then three closing bytes. The
  // five-component case repeats selectors 1 and 2, so all its selectors exist in the frame.
  const Case cases[] = {
      {"three components", {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}, 1},
      {"two components", {2, 1, 0x00, 2, 0x11, 0, 63, 0}, 1},
      {"five components", {5, 1, 0x00, 2, 0x11, 3, 0x11, 1, 0x00, 2, 0x00, 0, 63, 0}, 0},
      {"selector not in the frame", {3, 1, 0x00, 2, 0x11, 4, 0x11, 0, 63, 0}, 0},
      {"table number 3", {1, 1, 0x33, 0, 63, 0}, 1},
      {"table number 4", {1, 1, 0x40, 0, 63, 0}, 0},
  };
  for (const Case& c : cases) {
    SetFrame();
    LoadBuffer(WithLength(c.body));
    EXPECT_EQ(ReadSOS(), c.result) << c.name;
    testing_support::ReleaseBuffer();
  }
}

TEST_F(SegmentTest, ScanSelectorsNameFrameComponents) {
  // Identifiers 0, 1, 2: the selectors find them by identifier, in any order.
  SetFrame({0, 1, 2});
  LoadBuffer(WithLength({3, 2, 0x11, 0, 0x00, 1, 0x10, 0x55, 0x66, 0x77, 0xEE}));
  ASSERT_EQ(ReadSOS(), 1);
  EXPECT_EQ(ScanComponents, 3);
  // Entries keep the scan's order, not the frame's. The high nibble is Td, so 0x10 gives Td 1 and
  // Ta 0. Identifiers equal positions in this frame, so Frame's value is the same read as either.
  const ScanSelector expected[] = {{2, 1, 1}, {0, 0, 0}, {1, 1, 0}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ScanSelectors[i].Frame, expected[i].Frame) << i;
    EXPECT_EQ(ScanSelectors[i].Td, expected[i].Td) << i;
    EXPECT_EQ(ScanSelectors[i].Ta, expected[i].Ta) << i;
  }
  EXPECT_EQ(ReadByte(), 0xEE);  // Ss, Se, Ah|Al stepped over whatever they hold
}

}  // namespace
}  // namespace modJPG
