// The estimates of the lowest AC coefficients from the DC values around a
// block.
#include "decoder/ac_prediction.h"

#include <gtest/gtest.h>

namespace modJPG {
namespace {

struct Quant {
  int16_t q[8][8];
};

Quant Flat(int16_t value) {
  Quant quant;
  for (auto& row : quant.q)
    for (int16_t& entry : row) entry = value;
  return quant;
}

constexpr unsigned kAllFive = 0b111110;

// The DC values of a block ([2][2]) and of the 5 x 5 blocks around it.
using DcNeighbourhood = int32_t[5][5];

// The block's estimates as a row of one block, set where missing.
void PredictLowAc(Coefficients& c, const DcNeighbourhood& dc, const int16_t (&quant)[8][8], unsigned missing) {
  double values[5][6] = {};  // a row holds count + 5 values
  DcRows rows;
  for (int r = 0; r < 5; ++r) {
    for (int i = 0; i < 5; ++i) values[r][i] = dc[r][i];
    rows[r] = values[r];
  }
  LowAcEstimates estimates;
  EstimateLowAc(rows, 1, quant, &estimates);
  SetMissingLowAc(c, estimates, quant, missing);
}

TEST(AcPrediction, EstimatesFollowSlopesAndCurvatures) {
  struct Case {
    const char* name;
    DcNeighbourhood dc;
    int16_t ac01, ac10, ac20, ac11, ac02;  // as estimated with Q00 8, the others 4
  };
  const Case cases[] = {
      // Levels 4, 6 on the left, 2, 0 on the right of every row: the
      // comment's worked example, 2 x (-0.02638 x 4 + 0.19512 x (6 - 2)) = 1.35.
      {"falling to the right", {{4, 6, 5, 2, 0}, {4, 6, 5, 2, 0}, {4, 6, 5, 2, 0}, {4, 6, 5, 2, 0}, {4, 6, 5, 2, 0}},
       1, 0, 0, 0, 0},
      // The same turned: a slope downwards.
      {"falling downwards", {{4, 4, 4, 4, 4}, {6, 6, 6, 6, 6}, {5, 5, 5, 5, 5}, {2, 2, 2, 2, 2}, {0, 0, 0, 0, 0}},
       0, 1, 0, 0, 0},
      // A bright middle column: a curvature across, 2 x (-0.09257 x 40) =
      // -7.4 -> -7.
      {"a bright column", {{0, 0, 40, 0, 0}, {0, 0, 40, 0, 0}, {0, 0, 40, 0, 0}, {0, 0, 40, 0, 0}, {0, 0, 40, 0, 0}},
       0, 0, 0, 0, -7},
      // Brighter top left and bottom right: both slopes at once,
      // 2 x 0.19512^2 x 4 x 20 = 6.09 -> 6.
      {"a saddle", {{0, 0, 0, 0, 0}, {0, 20, 0, -20, 0}, {0, 0, 0, 0, 0}, {0, -20, 0, 20, 0}, {0, 0, 0, 0, 0}},
       0, 0, 0, 6, 0},
      {"flat", {{7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}, {7, 7, 7, 7, 7}}, 0, 0, 0, 0, 0},
  };
  Quant quant = Flat(4);
  quant.q[0][0] = 8;
  for (const Case& c : cases) {
    Coefficients coefficients = {};
    PredictLowAc(coefficients, c.dc, quant.q, kAllFive);
    EXPECT_EQ(coefficients[0][1], c.ac01) << c.name;
    EXPECT_EQ(coefficients[1][0], c.ac10) << c.name;
    EXPECT_EQ(coefficients[2][0], c.ac20) << c.name;
    EXPECT_EQ(coefficients[1][1], c.ac11) << c.name;
    EXPECT_EQ(coefficients[0][2], c.ac02) << c.name;
  }
}

// Only the positions asked for change, and none whose quantizer is 0.
TEST(AcPrediction, OnlyMissingPositionsWithAQuantizer) {
  const DcNeighbourhood slope = {{40, 30, 20, 10, 0}, {40, 30, 20, 10, 0}, {40, 30, 20, 10, 0},
                                 {40, 30, 20, 10, 0}, {40, 30, 20, 10, 0}};
  Quant quant = Flat(1);
  Coefficients coefficients = {};
  coefficients[0][1] = 99;
  PredictLowAc(coefficients, slope, quant.q, 0b111100);  // not position 1
  EXPECT_EQ(coefficients[0][1], 99);
  quant.q[0][1] = 0;
  PredictLowAc(coefficients, slope, quant.q, kAllFive);
  EXPECT_EQ(coefficients[0][1], 99);
  quant.q[0][1] = 1;
  PredictLowAc(coefficients, slope, quant.q, kAllFive);
  EXPECT_NE(coefficients[0][1], 99);
}

// Corrupt data can give the extreme DC values and quantizers: an estimate
// (about 11000 x 32767 here) saturates into 16 bits, as rounding and then
// clamping would, rather than wrapping.
TEST(AcPrediction, SteepSlopesSaturate) {
  struct Case {
    const char* name;
    DcNeighbourhood dc;
    int16_t ac01, ac10;
  };
  constexpr int32_t kLow = INT16_MIN, kHigh = INT16_MAX;
  const Case cases[] = {
      {"falling to the right", {{kHigh, kHigh, 0, kLow, kLow}, {kHigh, kHigh, 0, kLow, kLow},
                                {kHigh, kHigh, 0, kLow, kLow}, {kHigh, kHigh, 0, kLow, kLow},
                                {kHigh, kHigh, 0, kLow, kLow}}, INT16_MAX, 0},
      {"rising to the right", {{kLow, kLow, 0, kHigh, kHigh}, {kLow, kLow, 0, kHigh, kHigh},
                               {kLow, kLow, 0, kHigh, kHigh}, {kLow, kLow, 0, kHigh, kHigh},
                               {kLow, kLow, 0, kHigh, kHigh}}, INT16_MIN, 0},
      {"falling downwards", {{kHigh, kHigh, kHigh, kHigh, kHigh}, {kHigh, kHigh, kHigh, kHigh, kHigh},
                             {0, 0, 0, 0, 0}, {kLow, kLow, kLow, kLow, kLow},
                             {kLow, kLow, kLow, kLow, kLow}}, 0, INT16_MAX},
      {"rising downwards", {{kLow, kLow, kLow, kLow, kLow}, {kLow, kLow, kLow, kLow, kLow},
                            {0, 0, 0, 0, 0}, {kHigh, kHigh, kHigh, kHigh, kHigh},
                            {kHigh, kHigh, kHigh, kHigh, kHigh}}, 0, INT16_MIN},
  };
  Quant quant = Flat(1);
  quant.q[0][0] = INT16_MAX;
  for (const Case& c : cases) {
    Coefficients coefficients = {};
    PredictLowAc(coefficients, c.dc, quant.q, 0b110);  // positions 1 and 2
    EXPECT_EQ(coefficients[0][1], c.ac01) << c.name;
    EXPECT_EQ(coefficients[1][0], c.ac10) << c.name;
  }
}

// Blocks are estimated two at a time: in a row of any length, each block
// gets what it gets alone, the last of an odd row too.
TEST(AcPrediction, ARowEstimatesEachBlockAsAlone) {
  constexpr int kBlocks = 7;
  double values[5][kBlocks + 5] = {};
  DcRows rows;
  for (int r = 0; r < 5; ++r) {
    for (int i = 0; i < kBlocks + 4; ++i) values[r][i] = (r * 37 + i * i * 11) % 53 - 20;
    rows[r] = values[r];
  }
  Quant quant = Flat(3);
  quant.q[0][0] = 16;
  LowAcEstimates row[kBlocks];
  EstimateLowAc(rows, kBlocks, quant.q, row);
  for (int i = 0; i < kBlocks; ++i) {
    DcNeighbourhood alone;
    for (int r = 0; r < 5; ++r)
      for (int c = 0; c < 5; ++c) alone[r][c] = static_cast<int32_t>(values[r][i + c]);
    Coefficients expected = {}, got = {};
    PredictLowAc(expected, alone, quant.q, kAllFive);
    SetMissingLowAc(got, row[i], quant.q, kAllFive);
    for (int n = 0; n < 64; ++n) EXPECT_EQ((&got[0][0])[n], (&expected[0][0])[n]) << "block " << i << " at " << n;
  }
}

}  // namespace
}  // namespace modJPG
