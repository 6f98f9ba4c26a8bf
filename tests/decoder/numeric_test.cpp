// Rounding into 16 bits: half to even, and saturation for what does not fit,
// however far out of range (corrupt data can make any double).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decoder/numeric.h"

namespace modJPG {
namespace {

TEST(RoundTo16, RoundsHalfToEvenAndSaturates) {
  const struct {
    double value;
    int16_t rounded;
  } cases[] = {
      {0.5, 0},           {1.5, 2},           {2.5, 2},          {-0.5, 0},       {-1.5, -2},
      {-2.5, -2},         {1.4999, 1},        {-7.51, -8},       {32766.5, 32766}, {32767.4, 32767},
      {32767.5, 32767},   {-32768.5, -32768}, {-32769.0, -32768}, {1e20, 32767},   {-1e20, -32768},
      // Past 2^51, where the fast rounding is no longer exact: 2^51 + 2^50 +
      // 0.5 is a double, 2^52 + 0.5 is not.
      {3377699720527872.5, 32767}, {-3377699720527872.5, -32768}, {1e300, 32767},
      {std::numeric_limits<double>::infinity(), 32767}, {-std::numeric_limits<double>::infinity(), -32768},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundTo16(c.value), c.rounded) << c.value;
}

}  // namespace
}  // namespace modJPG
