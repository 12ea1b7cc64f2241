#include "core/simd.h"

namespace pbo {

namespace {

bool CpuHasSse2() {
#if defined(__x86_64__)
  return true;
#elif defined(__i386__)
  __builtin_cpu_init();  // may run before the library's constructors
  return __builtin_cpu_supports("sse2");
#else
  return false;
#endif
}

bool CpuHasAvx2() {
#if defined(__x86_64__)
  __builtin_cpu_init();  // may run before the library's constructors
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

}  // namespace

bool UseSse2(Simd simd) {
  static const bool has_sse2 = CpuHasSse2();
  return simd != Simd::kPlain && has_sse2;
}

bool UseAvx2(Simd simd) {
  static const bool has_avx2 = CpuHasAvx2();
  return simd == Simd::kAuto && has_avx2;
}

}  // namespace pbo
