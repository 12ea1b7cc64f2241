#include "core/checksum.h"

#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#include <emmintrin.h>
#define PBO_HAVE_SSE2_CODE 1
#endif

namespace pbo {

namespace {

// Bytes are summed a machine word at a time: the even and the odd bytes of
// each word go into 16-bit lanes of two accumulators. A lane holds 255 * 256
// at most, so the lanes are folded every 256 words. The word is the target's
// own (4 bytes on a 32-bit target, where 64-bit arithmetic would cost two
// instructions per step).
uint32_t SumWords(const uint8_t* data, size_t n, uint32_t sum) {
  using Word = uintptr_t;
  constexpr size_t kWord = sizeof(Word);
  constexpr Word kLowBytes = static_cast<Word>(0x00FF00FF00FF00FFull);
  while (n >= kWord) {
    size_t words = n / kWord;
    if (words > 256) words = 256;
    Word even = 0;
    Word odd = 0;
    for (size_t w = 0; w < words; ++w) {
      Word v;
      std::memcpy(&v, data + w * kWord, kWord);
      even += v & kLowBytes;
      odd += (v >> 8) & kLowBytes;
    }
    uint32_t total = 0;
    for (size_t lane = 0; lane < kWord / 2; ++lane) {
      total += static_cast<uint32_t>((even >> (16 * lane)) & 0xFFFF);
      total += static_cast<uint32_t>((odd >> (16 * lane)) & 0xFFFF);
    }
    sum += total;
    data += words * kWord;
    n -= words * kWord;
  }
  for (size_t k = 0; k < n; ++k) sum += data[k];
  return sum;
}

#ifdef PBO_HAVE_SSE2_CODE
// 64 bytes a step: psadbw against zero sums each half of 16 bytes into a
// 64-bit lane, which cannot overflow for any length a size_t counts.
PBO_TARGET_SSE2 uint32_t SumSse2(const uint8_t* data, size_t n, uint32_t sum) {
  const __m128i zero = _mm_setzero_si128();
  __m128i a = zero;
  __m128i b = zero;
  for (; n >= 64; data += 64, n -= 64) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32));
    const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48));
    a = _mm_add_epi64(a, _mm_add_epi64(_mm_sad_epu8(v0, zero), _mm_sad_epu8(v1, zero)));
    b = _mm_add_epi64(b, _mm_add_epi64(_mm_sad_epu8(v2, zero), _mm_sad_epu8(v3, zero)));
  }
  a = _mm_add_epi64(a, b);
  a = _mm_add_epi64(a, _mm_srli_si128(a, 8));
  sum += static_cast<uint32_t>(_mm_cvtsi128_si32(a));
  return SumWords(data, n, sum);
}
#endif

}  // namespace

uint32_t EntryChecksum(const uint8_t* data, size_t n, uint32_t initial, Simd simd) {
#ifdef PBO_HAVE_SSE2_CODE
  if (UseSse2(simd)) return SumSse2(data, n, initial);
#endif
  return SumWords(data, n, initial);
}

}  // namespace pbo
