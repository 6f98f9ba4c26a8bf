// The cosine products of the inverse transform and the zigzag order, built
// afresh for every decode.
#include <cmath>

#include "decoder/fixed_tables.h"

#include "decoder/numeric.h"

namespace modJPG {
namespace {

// Close to pi/16 and 1/sqrt(2), not exact. No product lies within 0.001 of a
// rounding tie, so the exact constants would give the same table.
constexpr double A = 0.1963495;
constexpr double B = 0.707107;

// Row and column digit pairs of the 64 zigzag positions: (0,0), (0,1),
// (1,0), (2,0), (1,1), ... (7,6), (7,7).
constexpr char kZigZag[] =
    "00011020110203122130403122130405142332415060514233241506071625344352617071625344352617273645546372736455463747566574756657677677";

// cos(k(2n+1) pi/16) for frequency k and sample n: the only cosines the
// products take, each worked out once.
struct Cosines {
  double of[8][8];
  Cosines() {
    for (int k = 0; k < 8; ++k)
      for (int n = 0; n < 8; ++n) of[k][n] = std::cos(static_cast<double>(k * (2 * n + 1)) * A);
  }
};

// 16 x C(u) x C(v) x cos(u(2y+1) pi/16) x cos(v(2x+1) pi/16), rounded half to
// even: (x, y, v, u) = (0, 0, 0, 1) gives 16 x 0.7071 x 0.9808 = 11.096 -> 11.
int16_t CosineProduct(const Cosines& cosines, int x, int y, int v, int u) {
  double p = cosines.of[u][y] * cosines.of[v][x];
  if (v == 0) p *= B;
  if (u == 0) p *= B;
  return static_cast<int16_t>(RoundHalfEven(p * 16));
}

}  // namespace

void BuildTables() {
  const Cosines cosines;
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y)
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
          CosTable[x][y][v][u] = CosineProduct(cosines, x, y, v, u);
          CosByCoefficient[v * 8 + u][x * 8 + y] = CosTable[x][y][v][u];
          if (x < 4 && y < 4) CosQuarter[v * 8 + u][QuarterLane(x, y)] = CosTable[x][y][v][u];
        }
  for (int n = 0; n < 64; ++n) {
    ZigZagRow[n] = static_cast<int16_t>(kZigZag[2 * n] - '0');
    ZigZagCol[n] = static_cast<int16_t>(kZigZag[2 * n + 1] - '0');
    ZigZagNatural[n] = static_cast<uint8_t>(ZigZagRow[n] * 8 + ZigZagCol[n]);
    ZigZagOfNatural[ZigZagNatural[n]] = static_cast<uint8_t>(n);
  }
}

}  // namespace modJPG
