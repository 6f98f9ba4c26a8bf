// DecodeBlock over handwritten bitstreams coded with the identity table
// (each symbol is one byte), quantizers all 1 unless a case says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "decoder/bit_reader.h"
#include "decoder/block_decoding.h"
#include "decoder/fixed_tables.h"
#include "decoder/for_tests.h"
#include "decoder/huffman_tables.h"
#include "decoder/inverse_transform.h"
#include "decoder/numeric.h"
#include "support/jpeg_builder.h"
#include "support/mismatches.h"

namespace modJPG {
namespace {

using testing_support::BitWriter;

class BlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<platform::ScopedRecordingHost>(&events_);
    RestartInterval = 0;
  }
  void TearDown() override { testing_support::ReleaseBuffer(); }

  // Decodes one block from the bits with the given level shift.
  Block Decode(BitWriter& bits, int16_t levelShift = 128, int16_t pred = 0) {
    testing_support::StartBitReader(bits.Finish());
    for (int t = 0; t < kTableSlots; ++t) {
      testing_support::FillIdentityTable(DCTables[t]);
      testing_support::FillIdentityTable(ACTables[t]);
      BuildFastCodes(DCTables[t], DCFast[t], true);
      BuildFastCodes(ACTables[t], ACFast[t], false);
      for (auto& row : QuantTables[t])
        for (int16_t& q : row) q = 1;
    }
    pred_ = pred;
    Block out;
    DecodeBlock(out, DCTables.get(), 0, ACTables.get(), 0, QuantTables.get(), 0, pred_, levelShift);
    return out;
  }

  // DC table 0 of one code, 0x1234 in 16 bits, for size 16 (16 extra bits:
  // a DC symbol of 32 bits), and the identity AC table.
  static void SixteenBitDcTable() {
    DCTables[0][0] = {0x1234, 0x10, 16};
    for (int e = 1; e < 256; ++e) DCTables[0][e] = {0, 0, 17};
    testing_support::FillIdentityTable(ACTables[0]);
    BuildFastCodes(DCTables[0], DCFast[0], true);
    BuildFastCodes(ACTables[0], ACFast[0], false);
  }

  static void ExpectFlat(const Block& block, int16_t value) {
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c) ASSERT_EQ(block.s[r][c], value) << r << "," << c;
  }

  int16_t pred_ = 0;
  platform::EventLog events_;
  std::unique_ptr<platform::ScopedRecordingHost> host_;
};

TEST_F(BlockTest, WorkedExample) {
  BitWriter bits;
  bits.Put(7, 8);  // DC size 7
  bits.PutValue(100, 7);
  bits.Put(0x04, 8);  // run 0, size 4
  bits.PutValue(10, 4);
  bits.Put(0x00, 8);  // end of block
  const Block block = Decode(bits);
  const int16_t row[8] = {142, 141, 141, 140, 140, 139, 139, 138};
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(block.s[r][c], row[c]) << r << "," << c;
  EXPECT_EQ(pred_, 100);
}

TEST_F(BlockTest, DcOnlyBlocksRoundHalfToEven) {
  struct Case {
    int dc;
    int16_t levelShift;
    int16_t sample;
  };
  // 100 x 8 / 64 = 12.5 -> 12; -12 x 8 / 64 = -1.5 -> -2; chrominance
  // blocks have no level shift.
  for (const Case& c : {Case{0, 128, 128}, Case{0, 0, 0}, Case{100, 128, 140}, Case{-12, 128, 126}, Case{100, 0, 12}}) {
    BitWriter bits;
    const int size = c.dc == 0 ? 0 : c.dc == 100 ? 7 : 4;
    bits.Put(static_cast<uint32_t>(size), 8);
    bits.PutValue(c.dc, size);
    bits.Put(0x00, 8);
    SCOPED_TRACE(testing::Message() << "dc " << c.dc << " shift " << c.levelShift);
    ExpectFlat(Decode(bits, c.levelShift), c.sample);
    testing_support::ReleaseBuffer();
  }
}

TEST_F(BlockTest, PredictorCarriesTheDcDifference) {
  BitWriter bits;
  bits.Put(2, 8);
  bits.PutValue(-3, 2);
  bits.Put(0x00, 8);
  Decode(bits, 128, 103);
  EXPECT_EQ(pred_, 100);
}

// t / 64 rounded half to even, written out from the definition.
int HalfEven64(int t) {
  const double exact = t / 64.0;
  const double floor = std::floor(exact);
  if (exact - floor != 0.5) return static_cast<int>(std::round(exact));
  return static_cast<int>(std::fmod(floor, 2.0) == 0 ? floor : floor + 1);
}

TEST_F(BlockTest, RunsPlaceCoefficientsInZigzagOrder) {
  // Sixteen zeros then run 0: zigzag position 17, row 2, column 3.
  BitWriter bits;
  bits.Put(0, 8);
  bits.Put(0xF0, 8);
  bits.Put(0x06, 8);
  bits.PutValue(40, 6);
  bits.Put(0x00, 8);
  const Block block = Decode(bits);
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) EXPECT_EQ(block.s[x][y], 128 + HalfEven64(40 * CosTable[x][y][2][3])) << x << y;
}

TEST_F(BlockTest, RunsThatPassTheEndStopTheBlock) {
  // Three runs of sixteen take k to 49; the fourth reaches 65 and ends the
  // block without another symbol. The next byte is left unread.
  BitWriter bits;
  bits.Put(0, 8);
  for (int i = 0; i < 3; ++i) bits.Put(0xF0, 8);
  bits.Put(0xF0, 8);
  bits.Put(0x5A, 8);
  const Block block = Decode(bits);
  ExpectFlat(block, 128);
  EXPECT_EQ(CurByte, 0x5A);

  // A run carrying k past 63 drops its value: run 14 from k = 50.
  BitWriter past;
  past.Put(0, 8);
  for (int i = 0; i < 3; ++i) past.Put(0xF0, 8);
  past.Put(0xE1, 8);  // run 14, size 1
  past.Put(1, 1);
  past.Put(0x5A, 8);
  ExpectFlat(Decode(past), 128);
}

TEST_F(BlockTest, SixtyThreeCoefficientsFillTheBlock) {
  BitWriter bits;
  bits.Put(0, 8);
  for (int k = 1; k < 64; ++k) {
    bits.Put(0x01, 8);
    bits.Put(1, 1);  // +1
  }
  bits.Put(0x77, 8);  // not read: k reached 64
  Decode(bits);
  int next = 0;
  for (int i = 0; i < 8; ++i) next = next * 2 + GetBit();
  EXPECT_EQ(next, 0x77);
}

TEST_F(BlockTest, EndOfImageEndsTheBlock) {
  // DC size 0, then the AC symbol's bits meet FF D9: the block ends flat.
  testing_support::StartBitReader({0x00, 0xFF, 0xD9, 0x04, 0xFF});
  for (int t = 0; t < kTableSlots; ++t) {
    testing_support::FillIdentityTable(DCTables[t]);
    testing_support::FillIdentityTable(ACTables[t]);
    BuildFastCodes(DCTables[t], DCFast[t], true);
    BuildFastCodes(ACTables[t], ACFast[t], false);
  }
  int16_t pred = 5;
  Block out;
  DecodeBlock(out, DCTables.get(), 0, ACTables.get(), 0, QuantTables.get(), 0, pred, 128);
  ExpectFlat(out, 128);  // quantizers 0 here: DC 5 x 0
  EXPECT_EQ(pred, 5);
}

// A DC symbol of 32 bits (a 16-bit code, 16 extra bits) that ends on the
// last bit before FF D9: GetBit reads that bit as 0, so the bits at hand
// must not take it, from a plain byte or a stuffed FF 00 alike.
TEST_F(BlockTest, TheLastBitBeforeTheEndOfImageReadsAsGetBitReadsIt) {
  struct Case {
    testing_support::Bytes data;
    int16_t pred;
  };
  const Case cases[] = {
      {{0x12, 0x34, 0x80, 0x01, 0xFF, 0xD9}, static_cast<int16_t>(0x8000)},
      {{0x12, 0x34, 0x80, 0xFF, 0x00, 0xFF, 0xD9}, static_cast<int16_t>(0x80FE)},
  };
  for (const Case& c : cases) {
    testing_support::StartBitReader(c.data);
    SixteenBitDcTable();
    int16_t pred = 0;
    Block out;
    DecodeBlock(out, DCTables.get(), 0, ACTables.get(), 0, QuantTables.get(), 0, pred, 128);
    EXPECT_EQ(pred, c.pred) << c.data.size() << " bytes";
    EXPECT_EQ(EndOfImage, 1);
    testing_support::ReleaseBuffer();
  }
}

// The margin of the four-byte load: two blocks read in one go, each a DC
// symbol of 32 bits (a 16-bit code, 16 extra bits) and, for the first, an
// end of block. When the second block's symbol starts, 24 bits are at hand
// and the next four bytes are the last before FF D9: loading them whole
// would read the last bit as it stands, where GetBit reads it as 0. So the
// window must take them byte by byte, stop short of the marker's
// neighbour, and leave that symbol to GetBit: 0x8001 reads as 0x8000, and
// the predictor wraps from -32768 to 0.
TEST_F(BlockTest, FourByteLoadStopsShortOfTheByteBeforeAMarker) {
  testing_support::StartBitReader({0x12, 0x34, 0x80, 0x00, 0x00, 0x12, 0x34, 0x80, 0x01, 0xFF, 0xD9});
  SixteenBitDcTable();
  PlainBits plain;
  plain.Enter();
  int16_t pred = 0;
  Block out;
  DecodeBlock(plain, out, DCTables.get(), 0, ACTables.get(), 0, QuantTables.get(), 0, pred, 128);
  EXPECT_EQ(pred, INT16_MIN);
  DecodeBlock(plain, out, DCTables.get(), 0, ACTables.get(), 0, QuantTables.get(), 0, pred, 128);
  plain.Leave();
  EXPECT_EQ(pred, 0);
  EXPECT_EQ(EndOfImage, 1);
}

TEST_F(BlockTest, UnmatchedDcSymbolBeeps) {
  // The DC table has no codes: 16 bits are taken, the beep sounds, and the
  // block is still written whole.
  BitWriter bits;
  for (int i = 0; i < 8; ++i) bits.Put(0x00, 8);
  testing_support::StartBitReader(bits.Finish());
  testing_support::FillIdentityTable(ACTables[0]);
  BuildFastCodes(ACTables[0], ACFast[0], false);
  int16_t pred = 0;
  Block out;
  for (auto& row : out.s)
    for (int16_t& s : row) s = 999;
  DecodeBlock(out, DCTables.get(), 0, ACTables.get(), 0, QuantTables.get(), 0, pred, 128);
  EXPECT_EQ(events_.front(), "beep");
  for (auto& row : out.s)
    for (int16_t s : row) EXPECT_NE(s, 999);
}

// The transform against the sum written out sample by sample, over random
// blocks: sparse and dense, small values and ones whose products wrap.
TEST(TransformBlock, EqualsTheLiteralSum) {
  MakeArrays();
  BuildTables();
  uint32_t seed = 12345;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int16_t quant[8][8];
  for (auto& row : quant)
    for (int16_t& q : row) q = 1;
  testing_support::Mismatches wrong;
  for (int trial = 0; trial < 3000; ++trial) {
    Coefficients c = {};
    const int coded = 1 + static_cast<int>(next() % 64);
    const int limit = trial % 3 == 0 ? 40000 : trial % 3 == 1 ? 4400 : 300;  // wrapping, past the quarter path, small
    for (int i = 0; i < coded; ++i) {
      const int position = static_cast<int>(next() % 64);
      (&c[0][0])[position] = static_cast<int16_t>(static_cast<int>(next() % static_cast<uint32_t>(2 * limit)) - limit);
    }
    Block out;
    TransformBlock(c, quant, 128, out);
    for (int x = 0; x < 8; ++x)
      for (int y = 0; y < 8; ++y) {
        uint16_t sum = 0;
        for (int u = 0; u < 8; ++u)
          for (int v = 0; v < 8; ++v) {
            if (c[v][u] == 0) continue;
            const int16_t t = static_cast<int16_t>(static_cast<uint16_t>(c[v][u] * CosTable[x][y][v][u]));
            sum = static_cast<uint16_t>(sum + static_cast<int>(std::nearbyint(t / 64.0)));
          }
        wrong.Check(out.s[x][y] == static_cast<int16_t>(static_cast<uint16_t>(sum + 128)), [&] {
          return "trial " + std::to_string(trial) + ", sample (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        });
      }
  }
  EXPECT_EQ(wrong.Count(), 0) << wrong.First();
  ReleaseArrays();
}

// Six blocks read through the plain bits, against the same
// blocks read symbol by symbol through DecodeHuffman and ReceiveExtend:
// random symbols, many values of all 1-bits, so that stuffed FF 00 pairs
// fall everywhere, a block's bits straddling them; half the data cut short
// by a marker. Half the trials declare a restart interval: then GetBit reads
// a restart marker's FF as 1-bits and goes on behind it, and so must the
// plain bits.
TEST(BlockReading, WindowsAgreeWithTheBitReader) {
  uint32_t seed = 777;
  const auto next = [&seed](uint32_t below) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % below;
  };
  testing_support::Mismatches wrong;
  for (int trial = 0; trial < 300; ++trial) {
    BitWriter bits;
    for (int block = 0; block < 6; ++block) {
      const int dcSize = static_cast<int>(next(12));
      bits.Put(static_cast<uint32_t>(dcSize), 8);
      bits.Put(next(2) == 0 ? (1u << dcSize) - 1 : next(1u << dcSize), dcSize);
      for (int k = 1; k < 64;) {
        const int run = static_cast<int>(next(4) == 0 ? next(16) : next(3));
        const int size = static_cast<int>(next(8) == 0 ? 0 : 1 + next(10));
        if (size == 0 && run != 15 && next(2) == 0) {
          bits.Put(0x00, 8);  // end of block
          break;
        }
        bits.Put(static_cast<uint32_t>(run * 16 + size), 8);
        bits.Put(next(2) == 0 ? (1u << size) - 1 : next(1u << size), size);
        k += size == 0 && run == 15 ? 16 : run + 1;
      }
    }
    for (int i = 0; i < 8; ++i) bits.Put(0xFF, 8);  // stuffed filler behind the blocks
    testing_support::Bytes data = bits.Finish();
    if (trial % 2 == 1) {
      // Cut short by an end-of-image or restart marker, which both must meet
      // at the same bit.
      data.resize(next(static_cast<uint32_t>(data.size())));
      data.insert(data.end(), {0xFF, static_cast<uint8_t>(trial % 4 == 1 ? 0xD9 : 0xD0 + next(8)), 0x12, 0x34});
    }
    testing_support::LoadBuffer(data);
    for (auto& row : QuantTables[0])
      for (int16_t& q : row) q = 1;
    testing_support::FillIdentityTable(DCTables[0]);
    testing_support::FillIdentityTable(ACTables[0]);
    BuildFastCodes(DCTables[0], DCFast[0], true);
    BuildFastCodes(ACTables[0], ACFast[0], false);
    RestartInterval = trial % 8 < 4 ? 0 : 4;

    // The position is handed back after each block, as after each unit.
    struct Position {
      int32_t file;
      int16_t bit, byte;
      bool operator==(const Position& o) const = default;
    };
    Block windowed[6];
    Position after[6];
    PrimeBitReader();
    PlainBits plain;
    int16_t pred = 0;
    for (int b = 0; b < 6; ++b) {
      plain.Enter();
      DecodeBlock(plain, windowed[b], DCTables.get(), 0, ACTables.get(), 0, QuantTables.get(), 0, pred, 128);
      plain.Leave();
      after[b] = {FilePos, BitPos, CurByte};
    }

    FilePos = 0;
    PrimeBitReader();
    pred = 0;
    for (int b = 0; b < 6; ++b) {
      Coefficients c = {};
      EndOfImage = 0;
      pred = Add16(pred, ReceiveExtend(static_cast<uint8_t>(DecodeHuffman(DCTables.get(), 0) & 0xFF)));
      c[0][0] = pred;
      for (int k = 1; k < 64;) {
        int16_t symbol = DecodeHuffman(ACTables.get(), 0);
        if (EndOfImage != 0) symbol = 0;
        const int run = symbol / 16, size = symbol & 0x0F;
        const int16_t value = ReceiveExtend(static_cast<uint8_t>(size));
        if (run == 0 && size == 0) break;
        k += run == 15 && size == 0 ? 16 : run;
        if (run == 15 && size == 0) continue;
        if (k >= 64) break;
        c[ZigZagRow[k]][ZigZagCol[k]] = value;
        ++k;
      }
      Block out;
      TransformBlock(c, QuantTables[0], 128, out);
      const auto where = [&] { return "trial " + std::to_string(trial) + ", block " + std::to_string(b); };
      wrong.Check(std::equal(&out.s[0][0], &out.s[0][0] + 64, &windowed[b].s[0][0]), where);
      wrong.Check(Position{FilePos, BitPos, CurByte} == after[b], [&] { return where() + ": position"; });
    }
    testing_support::ReleaseBuffer();
  }
  RestartInterval = 0;
  EXPECT_EQ(wrong.Count(), 0) << wrong.First();
}

}  // namespace
}  // namespace modJPG
