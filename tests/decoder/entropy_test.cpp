// Huffman tables, the bit reader, Huffman decoding and EXTEND.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "decoder/bit_reader.h"
#include "decoder/huffman_tables.h"
#include "support/jpeg_builder.h"

namespace modJPG {
namespace {

using testing_support::Bytes;
using testing_support::DhtSegment;
using testing_support::LoadBuffer;
using testing_support::WithLength;

class EntropyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<platform::ScopedRecordingHost>(&events_);
    RestartInterval = 0;
  }
  void TearDown() override { testing_support::ReleaseBuffer(); }


  // DC table 0 with codes 00, 01, 100 for the symbols 5, 6, 7.
  Bytes ExampleTable() { return WithLength(DhtSegment(0x00, {0, 2, 1}, {5, 6, 7})); }

  platform::EventLog events_;
  std::unique_ptr<platform::ScopedRecordingHost> host_;
};

TEST_F(EntropyTest, CanonicalCodesOfTheExampleTable) {
  Bytes bytes = ExampleTable();
  bytes.push_back(0xEE);
  LoadBuffer(bytes);
  ASSERT_EQ(ReadDHT(), 1);
  const HuffEntry expected[] = {{0, 5, 2}, {1, 6, 2}, {4, 7, 3}};
  for (int e = 0; e < 3; ++e) {
    EXPECT_EQ(DCTables[0][e].Code, expected[e].Code) << e;
    EXPECT_EQ(DCTables[0][e].Value, expected[e].Value) << e;
    EXPECT_EQ(DCTables[0][e].Length, expected[e].Length) << e;
  }
  EXPECT_EQ(DCTables[0][3].Length, 0);
  EXPECT_TRUE(Defined->dc[0]);
  EXPECT_FALSE(Defined->ac[0]);
  EXPECT_EQ(ReadByte(), 0xEE);
}

TEST_F(EntropyTest, ClassAndNumberSelectTheTable) {
  struct Case {
    int classAndTable;
    bool ac;
    int table;
  };
  for (const Case& c : {Case{0x10, true, 0}, Case{0x01, false, 1}, Case{0x11, true, 1}, Case{0x20, false, 0},
                        Case{0x13, true, 3}}) {
    LoadBuffer(WithLength(DhtSegment(c.classAndTable, {1}, {42})));
    ASSERT_EQ(ReadDHT(), 1);
    const HuffEntry& entry = (c.ac ? ACTables : DCTables)[c.table][0];
    EXPECT_EQ(entry.Value, 42) << std::hex << c.classAndTable;
    EXPECT_EQ(entry.Length, 1) << std::hex << c.classAndTable;
    testing_support::ReleaseBuffer();
  }
}

TEST_F(EntropyTest, SegmentLengthsAndCounts) {
  // Four tables in one segment: each is defined.
  Bytes four;
  for (int t : {0x00, 0x10, 0x01, 0x11}) {
    const Bytes table = DhtSegment(t, {1}, {3});
    four.insert(four.end(), table.begin(), table.end());
  }
  LoadBuffer(WithLength(four));
  EXPECT_EQ(ReadDHT(), 1);
  EXPECT_TRUE(Defined->dc[0] && Defined->dc[1] && Defined->ac[0] && Defined->ac[1]);
  EXPECT_EQ(FilePos, 2 + 4 * 18);
  testing_support::ReleaseBuffer();

  // An empty table takes 17 bytes and still counts; a length field smaller
  // than the first table still reads that whole table.
  Bytes shortLength = DhtSegment(0x00, {}, {});
  shortLength.insert(shortLength.begin(), {0x00, 0x05});
  LoadBuffer(shortLength);
  EXPECT_EQ(ReadDHT(), 1);
  EXPECT_TRUE(Defined->dc[0]);
  EXPECT_EQ(FilePos, 2 + 17);
  testing_support::ReleaseBuffer();

  // A length of 2 holds no table at all: the segment is stepped over.
  LoadBuffer({0x00, 0x02, 0x00, 0x01, 0x01});
  EXPECT_EQ(ReadDHT(), 1);
  EXPECT_FALSE(Defined->dc[0]);
  EXPECT_EQ(FilePos, 2);
}

TEST_F(EntropyTest, RefusesTablesTheStoreCannotHold) {
  LoadBuffer(WithLength(DhtSegment(0x04, {1}, {0})));
  EXPECT_EQ(ReadDHT(), 0);
  testing_support::ReleaseBuffer();
  LoadBuffer(WithLength(DhtSegment(0x00, {0, 0, 0, 0, 0, 0, 0, 200, 57}, Bytes(257, 1))));
  EXPECT_EQ(ReadDHT(), 0);
}

TEST_F(EntropyTest, RedefinitionKeepsLaterEntries) {
  Bytes twelve(12);
  for (int i = 0; i < 12; ++i) twelve[i] = static_cast<uint8_t>(100 + i);
  Bytes both = WithLength(DhtSegment(0x00, {0, 0, 0, 12}, twelve));
  const Bytes three = WithLength(DhtSegment(0x00, {0, 3}, {1, 2, 3}));
  both.insert(both.end(), three.begin(), three.end());
  LoadBuffer(both);
  ASSERT_EQ(ReadDHT(), 1);
  ASSERT_EQ(ReadDHT(), 1);
  EXPECT_EQ(DCTables[0][2].Value, 3);
  EXPECT_EQ(DCTables[0][2].Length, 2);
  EXPECT_EQ(DCTables[0][3].Value, 103);
  EXPECT_EQ(DCTables[0][11].Value, 111);
  EXPECT_EQ(DCTables[0][11].Length, 4);
}

TEST_F(EntropyTest, GetBitTakesBitsMostSignificantFirst) {
  testing_support::StartBitReader({0xA5, 0x3C});
  const int expected[8] = {1, 0, 1, 0, 0, 1, 0, 1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(GetBit(), expected[i]) << i;
  EXPECT_EQ(CurByte, 0x3C);  // loaded by the eighth call
  EXPECT_EQ(BitPos, 7);
  EXPECT_EQ(FilePos, 2);
}

TEST_F(EntropyTest, GetBitUndoesStuffingAndSeesTheEnd) {
  testing_support::StartBitReader({0x00, 0xFF, 0x00, 0x80});
  for (int i = 0; i < 8; ++i) GetBit();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(GetBit(), 1) << i;  // FF 00 is eight 1-bits
  EXPECT_EQ(CurByte, 0x80);

  testing_support::StartBitReader({0x01, 0xFF, 0xD9, 0x00});
  for (int i = 0; i < 7; ++i) GetBit();
  EXPECT_EQ(GetBit(), 0);  // bit 0 of 0x01 is 1, but FF D9 follows
  EXPECT_EQ(EndOfImage, 1);
  EXPECT_EQ(FilePos, 3);
}

TEST_F(EntropyTest, DecodesTheExampleTable) {
  struct Case {
    uint8_t firstByte;
    int16_t symbol;
    int bitsTaken;
  };
  for (const Case& c : {Case{0x40, 6, 2}, Case{0x80, 7, 3}, Case{0x00, 5, 2}, Case{0xC0, -1, 16}}) {
    LoadBuffer(ExampleTable());
    ReadDHT();
    const HuffEntry table[256] = {DCTables[0][0], DCTables[0][1], DCTables[0][2]};
    testing_support::StartBitReader({c.firstByte, 0x00, 0x00, 0x00});
    std::copy(std::begin(table), std::end(table), DCTables[0]);
    events_.clear();
    EXPECT_EQ(DecodeHuffman(DCTables.get(), 0), c.symbol) << std::hex << int{c.firstByte};
    EXPECT_EQ((FilePos - 1) * 8 + (7 - BitPos), c.bitsTaken) << std::hex << int{c.firstByte};
    EXPECT_EQ(events_, c.symbol == -1 ? platform::EventLog{"beep"} : platform::EventLog{});
    testing_support::ReleaseBuffer();
  }
}

TEST_F(EntropyTest, RestartMarkerAheadWithoutAnInterval) {
  // With no interval declared, a restart marker behind a non-zero CurByte
  // stops the scan's decoding: 0, EndOfImage, no bit taken. Anything else
  // ahead leaves the symbol to be decoded (the identity table's 8 bits).
  struct Case {
    const char* name;
    Bytes bytes;
    int16_t symbol;
    int16_t endOfImage;
    int32_t cursor;
  };
  const Case cases[] = {
      {"marker ahead", {0x3F, 0xFF, 0xD3, 0x00}, 0, 1, 1},
      {"marker behind a zero byte", {0x00, 0xFF, 0xD3, 0x00}, 0x00, 0, 3},
      {"stuffed byte ahead", {0x3F, 0xFF, 0x00, 0x00}, 0x3F, 0, 3},
      {"end of image on the last bit", {0x3F, 0xFF, 0xD9, 0x00}, 0, 1, 3},
  };
  for (const Case& c : cases) {
    testing_support::StartBitReader(c.bytes);
    testing_support::FillIdentityTable(DCTables[0]);
    EXPECT_EQ(DecodeHuffman(DCTables.get(), 0), c.symbol) << c.name;
    EXPECT_EQ(EndOfImage, c.endOfImage) << c.name;
    EXPECT_EQ(FilePos, c.cursor) << c.name;
    testing_support::ReleaseBuffer();
  }
}

// A real table's shape: the counts per code length of the format's example
// table for luminance AC coefficients (codes of 2 to 16 bits), over the 162
// run/size symbols. Each code, followed by its extra bits, reads the same on
// both paths: DecodeHuffman and ReceiveExtend bit by bit, and the plain bits
// at once, whether the code and its bits lie within the fast lookup's 10
// bits, or the code does and its bits do not, or the code is longer.
TEST_F(EntropyTest, EveryCodeOfARealTableReadsTheSameOnBothPaths) {
  const std::vector<int> counts = {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 125};
  Bytes symbols = {0x00, 0xF0};
  for (int size = 1; size <= 10; ++size)
    for (int run = 0; run < 16; ++run) symbols.push_back(static_cast<uint8_t>(run * 16 + size));
  LoadBuffer(WithLength(DhtSegment(0x10, counts, symbols)));
  ASSERT_EQ(ReadDHT(), 1);
  std::vector<HuffEntry> table(ACTables[0], ACTables[0] + 256);
  ASSERT_EQ(table[161].Length, 16);
  for (int e = 0; e < 162; ++e) {
    const HuffEntry& code = table[static_cast<size_t>(e)];
    const int size = code.Value & 0x0F;
    const int32_t extra = (e * 37) & ((1 << size) - 1);
    testing_support::BitWriter bits;
    bits.Put(static_cast<uint32_t>(code.Code), code.Length);
    bits.Put(static_cast<uint32_t>(extra), size);
    bits.Put(0x5A5A5A5Au, 32);  // data behind the symbol, far from any marker
    const Bytes data = bits.Finish();
    const auto start = [&] {
      testing_support::StartBitReader(data);
      std::copy(table.begin(), table.end(), ACTables[0]);
      BuildFastCodes(ACTables[0], ACFast[0], false);
    };
    const std::string name = "symbol " + std::to_string(code.Value) + ", code of " + std::to_string(code.Length) + " bits";
    // Where the bit reader stands once the code and its extra bits are taken.
    start();
    for (int i = 0; i < code.Length + size; ++i) GetBit();
    const std::array<int32_t, 3> behind = {FilePos, BitPos, CurByte};

    start();
    EXPECT_EQ(DecodeHuffman(ACTables.get(), 0), code.Value) << name;
    EXPECT_EQ(ReceiveExtend(static_cast<uint8_t>(size)), PlainBits::ExtendBits(extra, size)) << name;
    EXPECT_EQ((std::array<int32_t, 3>{FilePos, BitPos, CurByte}), behind) << name;

    start();
    PlainBits plain;
    plain.Enter();
    const SymbolAndValue read = ReadSymbol<false>(plain, ACTables.get(), ACFast[0], 0);
    plain.Leave();
    EXPECT_EQ(read.symbol, code.Value) << name << ", plain bits";
    EXPECT_EQ(read.value, PlainBits::ExtendBits(extra, size)) << name << ", plain bits";
    EXPECT_EQ((std::array<int32_t, 3>{FilePos, BitPos, CurByte}), behind) << name << ", plain bits";
    testing_support::ReleaseBuffer();
  }
}

TEST_F(EntropyTest, DeclaredIntervalLetsSymbolsRunToTheMarker) {
  RestartInterval = 1;
  testing_support::StartBitReader({0x3F, 0xFF, 0xD3, 0x00});
  testing_support::FillIdentityTable(DCTables[0]);
  EXPECT_EQ(DecodeHuffman(DCTables.get(), 0), 0x3F);
  EXPECT_EQ(EndOfImage, 0);
}

TEST_F(EntropyTest, ReceiveExtend) {
  struct Case {
    uint8_t n;
    uint8_t bits;  // the n bits, right-aligned
    int16_t value;
  };
  const Case cases[] = {{0, 0, 0}, {1, 0, -1}, {1, 1, 1}, {4, 0b0000, -15}, {4, 0b0111, -8},
                        {4, 0b1000, 8}, {4, 0b1111, 15}, {8, 0x00, -255}, {8, 0xFF, 255}};
  for (const Case& c : cases) {
    testing_support::StartBitReader({static_cast<uint8_t>(c.n == 0 ? 0 : c.bits << (8 - c.n)), 0x00});
    EXPECT_EQ(ReceiveExtend(c.n), c.value) << int{c.n} << " " << int{c.bits};
    EXPECT_EQ(7 - BitPos, c.n == 8 ? 0 : c.n);
    testing_support::ReleaseBuffer();
  }
}

TEST_F(EntropyTest, ReceiveExtendBeyondSixteenBitsReadsSixteen) {
  testing_support::StartBitReader({0x00, 0x00, 0x12, 0x34});
  EXPECT_EQ(ReceiveExtend(255), INT16_MIN);  // 0 - 65535 saturates
  EXPECT_EQ(FilePos, 3);
  EXPECT_EQ(CurByte, 0x12);
}

}  // namespace
}  // namespace modJPG
