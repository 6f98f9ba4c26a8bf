// Where the processor has AVX2, some stages work 256 bits at a time: the
// colour rows (two rows of eight pixels a vector) and the zigzag order of a
// progressive block's non-zero coefficients. Elsewhere they take their
// 128-bit or scalar path, with the same results.
#pragma once

namespace modJPG {

// AVX2 is there, and the tests have not turned it off (UseWideVectors). A
// plain flag: the per-block and per-unit paths read it.
extern bool g_wideVectors;
inline bool WideVectors() { return g_wideVectors; }

}  // namespace modJPG
