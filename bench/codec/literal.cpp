#include "literal.h"

#include "core/checksum.h"
#include "core/le.h"
#include "core/lzss_encode.h"

namespace pbo_bench {

std::vector<uint8_t> LiteralCompress(const uint8_t* data, size_t n) {
  std::vector<uint8_t> out;
  size_t i = 0;
  while (i < n) {
    const size_t flag_pos = out.size();
    out.push_back(0xFF);
    unsigned flags = 0;
    for (unsigned bit = 1; bit != 0x100 && i < n; bit <<= 1) {
      const int32_t code = n - i >= 3 ? pbo::FindMatch(data, n, i, n - i < 18 ? n - i : 18) : -1;
      if (code == -1) {  // other negative codes are matches into the virtual spaces
        flags |= bit;
        out.push_back(data[i++]);
        continue;
      }
      int32_t p;
      int32_t k;
      pbo::SplitMatch(code, &p, &k);
      const size_t d = static_cast<size_t>(static_cast<int64_t>(i) - p);
      out.push_back(static_cast<uint8_t>(d));
      out.push_back(static_cast<uint8_t>(((d >> 8) << 4) | static_cast<size_t>(k - 3)));
      i += static_cast<size_t>(k);
    }
    out[flag_pos] = static_cast<uint8_t>(flags);
  }
  uint8_t sum[4];
  pbo::StoreLE32(sum, pbo::EntryChecksum(data, n));
  out.insert(out.end(), sum, sum + 4);
  return out;
}

}  // namespace pbo_bench
