#include "decoder/ac_prediction.h"

#include <emmintrin.h>

#include <cstddef>
#include <utility>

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

// Term by term in the order above, for blocks i and i + 1 at once, each
// lane exactly as one block alone (SSE2 has no fused multiply-add). Unrolled,
// so that the five sums of a pair go on side by side.
template <int k, size_t... t>
__m128d EstimateTerms(const DcRows& rows, int32_t i, std::index_sequence<t...>) {
  __m128d sum = _mm_setzero_pd();
  ((sum = _mm_add_pd(sum, _mm_mul_pd(_mm_set1_pd(kTerms[k].weight[t]),
                                     _mm_loadu_pd(rows[kTerms[k].i[t]] + i + kTerms[k].j[t])))),
   ...);
  return sum;
}

// (Q00 / Qvu) x the sum, rounded half to even into 16 bits: the sums are
// finite, so clamping first saturates as rounding and then clamping would.
template <int k>
void EstimatePair(const DcRows& rows, int32_t i, int32_t count, const int16_t (&quant)[8][8],
                  LowAcEstimates* estimates) {
  const int16_t q = quant[kRow[k]][kColumn[k]];
  if (q == 0) return;
  const __m128d sum = EstimateTerms<k>(rows, i, std::make_index_sequence<static_cast<size_t>(kTerms[k].count)>{});
  const __m128d scaled = _mm_div_pd(_mm_mul_pd(sum, _mm_set1_pd(quant[0][0])), _mm_set1_pd(q));
  // cvtpd2dq rounds as the processor does, to nearest with ties to even.
  const __m128i rounded = _mm_cvtpd_epi32(_mm_min_pd(_mm_max_pd(scaled, _mm_set1_pd(-32768.0)), _mm_set1_pd(32767.0)));
  estimates[i][k] = static_cast<int16_t>(_mm_cvtsi128_si32(rounded));
  if (i + 1 < count) estimates[i + 1][k] = static_cast<int16_t>(_mm_cvtsi128_si32(_mm_srli_si128(rounded, 4)));
}

}  // namespace

void EstimateLowAc(const DcRows& rows, int32_t count, const int16_t (&quant)[8][8], LowAcEstimates* estimates) {
  for (int32_t i = 0; i < count; i += 2) {
    EstimatePair<1>(rows, i, count, quant, estimates);
    EstimatePair<2>(rows, i, count, quant, estimates);
    EstimatePair<3>(rows, i, count, quant, estimates);
    EstimatePair<4>(rows, i, count, quant, estimates);
    EstimatePair<5>(rows, i, count, quant, estimates);
  }
}

void SetMissingLowAc(Coefficients& c, const LowAcEstimates& estimates, const int16_t (&quant)[8][8], unsigned missing) {
  for (int k = 1; k <= kPredictedAc; ++k) {
    const int v = kRow[k], u = kColumn[k];
    if ((missing >> k & 1) != 0 && quant[v][u] != 0) c[v][u] = estimates[k];
  }
}

}  // namespace modJPG
