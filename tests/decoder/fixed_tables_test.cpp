/*
 * Checks the decoder's precomputed cosine products and its zigzag walk against known values and
 * symmetries. The fixture makes the arrays and builds the tables before each test and releases
 * them afterwards, while the zigzag tests set the shared position ZigZagPos themselves.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "decoder/fixed_tables.h"
#include "support/decode_harness.h"

namespace modJPG {
namespace {

class FixedTablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeArrays();
    BuildTables();
  }
  void TearDown() override { ReleaseArrays(); }
};

TEST_F(FixedTablesTest, CosineCheckValues) {
  // Each entry is 16 C(u) C(v) times the two cosines, rounded, with C(0) = 1/sqrt(2): u = v = 0
  // gives 16 x 0.5 = 8.
  const int16_t firstRow[8] = {8, 11, 10, 9, 8, 6, 4, 2};
  const int16_t secondRow[8] = {11, 15, 14, 13, 11, 9, 6, 3};
  for (int u = 0; u < 8; ++u) {
    EXPECT_EQ(CosTable[0][0][0][u], firstRow[u]) << "u " << u;
    EXPECT_EQ(CosTable[0][0][1][u], secondRow[u]) << "u " << u;
  }
  // Column y goes with u: 11.31 x cos(3 pi / 16) = 9.41, hence 9.
  EXPECT_EQ(CosTable[0][1][0][1], 9);
}

TEST_F(FixedTablesTest, CosineRangeAndDcTerm) {
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) {
      EXPECT_EQ(CosTable[x][y][0][0], 8);
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
          const int value = CosTable[x][y][v][u];
          // The extremes are 16 cos²(pi/16) = 15.39 and 16 cos²(7 pi/16) = 0.61, which rounds to
          // 1, so no product vanishes.
          EXPECT_TRUE(value != 0 && std::abs(value) <= 15) << x << y << v << u << " = " << value;
        }
    }
}

// The transform computes one quarter of the samples and mirrors the rest,
// and a turned picture's blocks are turned by their coefficients: the
// products mirror and swap with the block.
TEST_F(FixedTablesTest, CosineProductsMirrorAndSwapAcrossTheBlock) {
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y)
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
          const int value = CosTable[x][y][v][u];
          // Mirroring a sample turns the cosine's angle into u x pi minus itself, which flips the
          // sign for odd u only.
          EXPECT_EQ(CosTable[x][7 - y][v][u], u % 2 == 0 ? value : -value) << x << y << v << u;
          EXPECT_EQ(CosTable[7 - x][y][v][u], v % 2 == 0 ? value : -value) << x << y << v << u;
          EXPECT_EQ(CosTable[y][x][u][v], value) << x << y << v << u;
          if (x < 4 && y < 4) {
            EXPECT_EQ(CosQuarter[v * 8 + u][QuarterLane(x, y)], value);
          }
        }
}

TEST_F(FixedTablesTest, ZigZagWalksTheStandardOrder) {
  // Natural index (row * 8 + column) of each zigzag position.
  const int natural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                           12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                           35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                           58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  ZigZagPos = 0;
  for (int k = 0; k < 64; ++k) {
    // 99 lies outside the block, so an output left unwritten fails the comparison.
    uint8_t row = 99, col = 99;
    NextZigZag(row, col);
    EXPECT_EQ(row * 8 + col, natural[k]) << "position " << k;
  }
  EXPECT_EQ(ZigZagPos, 64);

  // The walk can start anywhere: position 17 is natural index 19, row 2, column 3.
  ZigZagPos = 17;
  uint8_t row = 0, col = 0;
  NextZigZag(row, col);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(col, 3);
}

}  // namespace
}  // namespace modJPG
