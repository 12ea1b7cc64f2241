/*
 * Walks the input calling FindMatch at each position, adding a literal item on -1 and otherwise a
 * reference, then lets EncodeItems write the entry bytes.
 */
#include "literal.h"

#include "core/lzss_encode.h"
#include "core/lzss_items.h"

namespace pbo_bench {

std::vector<uint8_t> LiteralCompress(const uint8_t* data, size_t n) {
  std::vector<pbo::LzItem> items;
  for (size_t i = 0; i < n;) {
    // Under 3 bytes left always gives a literal; the match length asked for is capped at 18, so 5
    // bytes left asks for 5.
    const int32_t code = n - i >= 3 ? pbo::FindMatch(data, n, i, n - i < 18 ? n - i : 18) : -1;
    if (code == -1) {  // other negative codes are matches into the virtual spaces
      items.push_back(pbo::kLiteralItem);
      ++i;
      continue;
    }
    int32_t p;
    int32_t k;
    pbo::SplitMatch(code, &p, &k);
    items.push_back(pbo::ReferenceItem(static_cast<uint32_t>(static_cast<int64_t>(i) - p),
                                       static_cast<uint32_t>(k)));
    // Skipping the k matched bytes keeps items covering the input once.
    i += static_cast<size_t>(k);
  }
  return pbo::EncodeItems(data, n, items.data(), items.size());
}

}  // namespace pbo_bench
