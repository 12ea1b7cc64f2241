// Which instructions the hot loops (the entry checksum, the decoder) may use.
// The 32-bit library must run on any i686, so SSE2 is used only where the
// running CPU reports it; the 64-bit build always has it.
#pragma once

// Attributes of the hot loops' functions: inlined wherever they are called
// (so that a helper takes the instruction set of the function it is inlined
// into), and a function compiled for SSE2 whatever the target's default,
// called only after UseSse2.
#define PBO_ALWAYS_INLINE inline __attribute__((always_inline))
#define PBO_TARGET_SSE2 __attribute__((target("sse2")))

namespace pbo {

enum class Simd {
  kAuto,   // the widest moves the running CPU has
  kPlain,  // general-purpose registers only, as on any i686 (tests compare
           // this path with the other on the same inputs)
};

// @return true when `simd` is kAuto and the running CPU has SSE2.
bool UseSse2(Simd simd);

}  // namespace pbo
