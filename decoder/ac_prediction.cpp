#include "decoder/ac_prediction.h"

#include <cstddef>
#include <utility>

#include "decoder/numeric.h"

namespace modJPG {
namespace {

// Through the mean levels of 5 blocks in a row passes one polynomial of
// degree 4 whose mean over each block is that block's level. kWeight[u][j]
// is its DCT coefficient of frequency u over the middle block's 8 samples,
// per unit of the level of block j, divided by that of frequency 0 (so
// kWeight[0] picks the middle block). In two directions the surface is the
// product of two such polynomials, and coefficient (v, u) is
// (Q00 / Qvu) x sum over i, j of kWeight[v][i] x kWeight[u][j] x DC(i, j),
// DC values and result quantized. Over 3 blocks with degree 2 the same
// weights are those of T.81 K.8.2: 1.13885 / 8 = 0.14236 for a slope,
// 0.27881 / 8 = 0.03485 for a curvature, 0.16213 / 8 = 0.14236^2 across
// both. With 5 blocks the slope is 0.19512 next to the block and -0.02638
// two away: left DC values 4 and 6, right ones 2 and 0, Q00 8, Q01 4 give
// (8 / 4) x (-0.02638 x 4 + 0.19512 x 6 - 0.19512 x 2 + 0.02638 x 0) = 1.35 -> 1.
constexpr double kWeight[3][5] = {
    {0, 0, 1, 0, 0},
    {-0.02638090209102, 0.1951183759305, 0, -0.1951183759305, 0.02638090209102},
    {-0.003811123469, 0.050095157896, -0.092568068855, 0.050095157896, -0.003811123469},
};

// (row, column) of zigzag positions 1..kPredictedAc.
constexpr int kRow[kPredictedAc + 1] = {0, 0, 1, 2, 1, 0};
constexpr int kColumn[kPredictedAc + 1] = {0, 1, 0, 0, 1, 2};

// The sum for coefficient (v, u) term by term, the weights' products worked
// out once, in the order of i, then j; the terms whose weight is 0 (most of
// them: kWeight[0] has one weight, kWeight[1] a 0 in the middle) are left
// out, which changes no sum.
struct Terms {
  int count = 0;
  int8_t i[25] = {}, j[25] = {};
  double weight[25] = {};
};
constexpr Terms TermsOf(int v, int u) {
  Terms terms;
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double weight = kWeight[v][i] * kWeight[u][j];
      if (weight == 0) continue;
      terms.i[terms.count] = static_cast<int8_t>(i);
      terms.j[terms.count] = static_cast<int8_t>(j);
      terms.weight[terms.count++] = weight;
    }
  }
  return terms;
}
constexpr Terms kTerms[kPredictedAc + 1] = {{},
                                            TermsOf(kRow[1], kColumn[1]),
                                            TermsOf(kRow[2], kColumn[2]),
                                            TermsOf(kRow[3], kColumn[3]),
                                            TermsOf(kRow[4], kColumn[4]),
                                            TermsOf(kRow[5], kColumn[5])};

// Term by term in the order above, unrolled so that the five sums of a
// block go on side by side.
template <int k, size_t... t>
double EstimateTerms(const DcNeighbourhood& dc, std::index_sequence<t...>) {
  double sum = 0;
  ((sum += kTerms[k].weight[t] * dc[kTerms[k].i[t]][kTerms[k].j[t]]), ...);
  return sum;
}
template <int k>
double Estimate(const DcNeighbourhood& dc) {
  return EstimateTerms<k>(dc, std::make_index_sequence<static_cast<size_t>(kTerms[k].count)>{});
}

}  // namespace

void PredictLowAc(Coefficients& c, const DcNeighbourhood& dc, const int16_t (&quant)[8][8], unsigned missing) {
  const double estimates[kPredictedAc + 1] = {0, Estimate<1>(dc), Estimate<2>(dc), Estimate<3>(dc), Estimate<4>(dc),
                                              Estimate<5>(dc)};
  for (int k = 1; k <= kPredictedAc; ++k) {
    if ((missing >> k & 1) == 0) continue;
    const int v = kRow[k], u = kColumn[k];
    const int16_t q = quant[v][u];
    if (q == 0) continue;
    c[v][u] = RoundTo16(estimates[k] * quant[0][0] / q);
  }
}

}  // namespace modJPG
