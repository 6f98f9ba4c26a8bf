#include "decoder/wide_vectors.h"

#include "decoder/for_tests.h"

namespace modJPG {
namespace {

bool g_wideAllowed = true;  // UseWideVectors

}  // namespace

bool WideVectors() {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  return avx2 && g_wideAllowed;
}

bool UseWideVectors(bool wide) {
  g_wideAllowed = wide;
  return WideVectors();
}

}  // namespace modJPG
