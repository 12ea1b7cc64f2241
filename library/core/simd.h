// Which instructions the hot loops (the entry checksum, the decoder) may use.
// The 32-bit library must run on any i686, so SSE2 is used only where the
// running CPU reports it; the 64-bit build always has it, and uses AVX2 in
// the decoder where the running CPU has that.
#pragma once

// Attributes of the hot loops' functions: inlined wherever they are called
// (so that a helper takes the instruction set of the function it is inlined
// into), and a function compiled for SSE2 or for AVX2 (with POPCNT)
// whatever the target's default, called only after UseSse2 or UseAvx2.
#define PBO_ALWAYS_INLINE inline __attribute__((always_inline))
#define PBO_TARGET_SSE2 __attribute__((target("sse2")))
#define PBO_TARGET_AVX2 __attribute__((target("avx2,popcnt")))

namespace pbo {

enum class Simd {
  kAuto,   // the widest moves the running CPU has
  kSse2,   // SSE2 moves where the CPU has them, never wider ones
  kPlain,  // general-purpose registers only, as on any i686
  // (tests compare each path with the others on the same inputs)
};

// @return true when `simd` allows SSE2 (kAuto, kSse2) and the running CPU
//         has it.
bool UseSse2(Simd simd);

// @return true when `simd` is kAuto, the build is the 64-bit one and the
//         running CPU has AVX2 (with POPCNT).
bool UseAvx2(Simd simd);

}  // namespace pbo
