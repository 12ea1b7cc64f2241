// The entry checksum sums bytes a machine word (4 or 8 bytes) at a time in
// 16-bit lanes, folded every 256 words, or 64 bytes at a time in SSE2
// registers; these cases push the lanes to their limits, cross the folds of
// both word sizes and the 64-byte steps, and take the sum past 2^32, on
// both code paths.
#include <gtest/gtest.h>

#include <vector>

#include "core/checksum.h"

namespace pbo {
namespace {

uint32_t PlainSum(const std::vector<uint8_t>& v, size_t from, size_t to, uint32_t initial) {
  for (size_t k = from; k < to; ++k) initial += v[k];
  return initial;
}

TEST(EntryChecksum, EqualsThePlainSumAtEveryLengthAndSplit) {
  std::vector<uint8_t> ff(5000, 0xFF);  // every lane at its largest value
  std::vector<uint8_t> mixed(5000);
  for (size_t k = 0; k < mixed.size(); ++k) mixed[k] = static_cast<uint8_t>(k * 131 + (k >> 3));
  for (Simd simd : {Simd::kAuto, Simd::kPlain}) {
    for (const std::vector<uint8_t>* v : {&ff, &mixed}) {
      for (size_t n : {0, 1, 3, 4, 7, 8, 9, 63, 64, 65, 127, 1023, 1024, 1025, 2047, 2048, 2049,
                       2056, 4096, 5000}) {
        EXPECT_EQ(EntryChecksum(v->data(), n, 0, simd), PlainSum(*v, 0, n, 0)) << n;
        // Summed in two pieces, the second continuing from the first (and
        // starting at an odd address).
        const size_t half = n / 3;
        EXPECT_EQ(EntryChecksum(v->data() + half, n - half, EntryChecksum(v->data(), half, 0, simd),
                                simd),
                  PlainSum(*v, 0, n, 0))
            << n;
      }
    }
  }
}

TEST(EntryChecksum, WrapsModulo2To32) {
  // 255 * 16843010 = 2^32 + 254
  const std::vector<uint8_t> v(16843010, 0xFF);
  for (Simd simd : {Simd::kAuto, Simd::kPlain}) {
    EXPECT_EQ(EntryChecksum(v.data(), v.size(), 0, simd), 254u);
    EXPECT_EQ(EntryChecksum(v.data(), 3, 0xFFFFFFFFu, simd), 764u);
    EXPECT_EQ(EntryChecksum(v.data(), 200, 0xFFFFFF00u, simd), 255u * 200 - 256);
  }
}

}  // namespace
}  // namespace pbo
