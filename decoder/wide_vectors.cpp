#include "decoder/wide_vectors.h"

#include "decoder/for_tests.h"

namespace modJPG {
namespace {

bool HasAvx2() {
  __builtin_cpu_init();  // this runs before main, maybe before the library's own set-up
  return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace

bool g_wideVectors = HasAvx2();

bool UseWideVectors(bool wide) {
  g_wideVectors = wide && HasAvx2();
  return g_wideVectors;
}

}  // namespace modJPG
