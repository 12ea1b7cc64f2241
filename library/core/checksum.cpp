#include "core/checksum.h"

#include <cstring>

namespace pbo {

uint32_t EntryChecksum(const uint8_t* data, size_t n, uint32_t initial) {
  // Bytes are summed a machine word at a time: the even and the odd bytes
  // of each word go into 16-bit lanes of two accumulators. A lane holds
  // 255 * 256 at most, so the lanes are folded every 256 words. The word is
  // the target's own (4 bytes on a 32-bit target, where 64-bit arithmetic
  // would cost two instructions per step).
  using Word = uintptr_t;
  constexpr size_t kWord = sizeof(Word);
  constexpr Word kLowBytes = static_cast<Word>(0x00FF00FF00FF00FFull);
  uint32_t sum = initial;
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

}  // namespace pbo
