// The decoder's integer conventions: values are 16-bit signed and wrap where
// the format's arithmetic says so, and every conversion from floating point
// rounds to nearest with ties to even. Wrapping is written out through
// unsigned arithmetic, so no signed overflow ever happens.
#pragma once

#include <cmath>
#include <cstdint>

namespace modJPG {

// The low 16 bits of v as a signed value: 40000 -> -25536.
inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

inline int16_t Add16(int16_t a, int16_t b) { return Wrap16(int32_t{a} + int32_t{b}); }

// 7 x 4682 = 32774 does not fit and wraps to -32762.
inline int16_t Mul16(int16_t a, int16_t b) { return Wrap16(int32_t{a} * int32_t{b}); }

// Round to nearest, ties to even: 12.5 -> 12, 13.5 -> 14, -1.5 -> -2.
// nearbyint follows the current rounding mode, which this program never
// changes from round-to-nearest-even.
inline double RoundHalfEven(double v) { return std::nearbyint(v); }

// Round half to even for |v| < 2^51: adding and taking away 2^52 + 2^51
// leaves no fraction bits, and the addition rounds as the hardware does, to
// nearest with ties to even. The same result as RoundHalfEven, without a
// call.
inline double RoundHalfEvenFast(double v) {
  constexpr double kShift = 6755399441055744.0;
  return (v + kShift) - kShift;
}

// Rounds half to even into 16 bits, saturating values that do not fit (only
// corrupt data gets there; the colour clamps that follow then act as usual).
// Past 2^51 the fast rounding is not exact, but it keeps the value far
// outside 16 bits, so it saturates the same.
inline int16_t RoundTo16(double v) {
  const double r = RoundHalfEvenFast(v);
  if (r > 32767.0) return INT16_MAX;
  if (!(r > -32768.0)) return INT16_MIN;  // also catches NaN, which our inputs never give
  return static_cast<int16_t>(r);
}

// t / 64 rounded half to even, in integers: 800 / 64 = 12.5 -> 12,
// 110 / 64 = 1.71875 -> 2, -96 / 64 = -1.5 -> -2.
// With t = 64 q + r (0 <= r < 64) that is q, plus 1 when r > 32, or r = 32
// and q odd: (t + 31 + (q & 1)) >> 6, without a branch (|t| < 2^30).
inline int32_t DivideBy64HalfEven(int32_t t) {
  const int32_t q = t >> 6;  // floor division (arithmetic shift)
  return (t + 31 + (q & 1)) >> 6;
}

}  // namespace modJPG
