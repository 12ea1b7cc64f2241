/*
 * Compresses data into the entry format by calling FindMatch over the whole window at each item.
 * Groups are a flag byte followed by up to eight items, where a set bit marks a literal and a
 * clear bit a two-byte match. A little-endian sum of all input bytes follows the groups.
 */
#include "support/literal_encoder.h"

#include "core/lzss_encode.h"

namespace pbo_test {

std::vector<uint8_t> LiteralCompress(const uint8_t* data, size_t n) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < n) {
    const size_t flag_pos = out.size();
    out.push_back(0);
    uint8_t flags = 0;
    for (int item = 0; item < 8 && i < n; ++item) {
      // Only positions with at least 3 bytes left are searched, and the match length is capped at
      // 18.
      const int32_t code = n - i >= 3 ? pbo::FindMatch(data, n, i, n - i < 18 ? n - i : 18) : -1;
      if (code == -1) {  // other negative codes are matches into the virtual spaces
        flags = static_cast<uint8_t>(flags | (1u << item));
        out.push_back(data[i++]);
        continue;
      }
      int32_t p;
      int32_t k;
      pbo::SplitMatch(code, &p, &k);
      // Two bytes: the distance's low 8 bits; its high 4 bits over length - 3.
      const size_t d = static_cast<size_t>(static_cast<int64_t>(i) - p);
      out.push_back(static_cast<uint8_t>(d % 256));
      out.push_back(static_cast<uint8_t>((d / 256) * 16 + static_cast<size_t>(k - 3)));
      i += static_cast<size_t>(k);
    }
    // The flag byte is filled in only after its items are known.
    out[flag_pos] = flags;
  }
  uint32_t sum = 0;
  for (size_t k = 0; k < n; ++k) sum += data[k];
  for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(sum >> (8 * b)));
  return out;
}

}  // namespace pbo_test
