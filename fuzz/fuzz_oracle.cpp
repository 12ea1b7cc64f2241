// The encoder's fast search against the literal search rule, on small
// inputs (the literal rule scans the whole window at every position). The
// first byte may ask for the rest to be repeated to ~5 KB so that the
// window slides past the virtual spaces. The parse is also taken in two
// stretches, cut where the second byte says and joined at their first
// shared item start, and whole with the parser's second hash chain on
// 4-byte prefixes (it takes those only past 64 KiB of input otherwise):
// written out, the same bytes.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/lzss_encode.h"
#include "core/lzss_items.h"
#include "core/lzss_parser.h"
#include "fuzz_check.h"
#include "support/literal_encoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 3000) return 0;
  std::vector<uint8_t> content(data + 1, data + size);
  if (data[0] & 1) {
    while (content.size() < 5000) content.insert(content.end(), data + 1, data + size);
    if (data[0] & 2) content[content.size() - 100] ^= 0x5A;
  }
  const size_t n = content.size();
  const std::vector<uint8_t> fast = pbo::CompressBlock(content.data(), n);
  const std::vector<uint8_t> literal = pbo_test::LiteralCompress(content.data(), n);
  FUZZ_CHECK(fast == literal);

  std::vector<pbo::LzItem> four(n);  // at most one item per byte
  size_t count = 0;
  pbo::GreedyParser parser(content.data(), n, 0, n, 4);
  while (const size_t got = parser.Next(four.data() + count, n - count)) count += got;
  FUZZ_CHECK(pbo::EncodeItems(content.data(), n, four.data(), count) == fast);

  const size_t cut = n * data[1] / 256;
  const pbo::ParsedItems head = pbo::ParseItems(content.data(), n, 0, std::min(n, cut + 1000));
  const pbo::ParsedItems tail = pbo::ParseItems(content.data(), n, cut, n);
  std::vector<pbo::LzItem> items = head.items;
  if (head.end < n) {
    size_t j = 0;  // the first of the tail's starts that the head has
    while (j < tail.starts.size() &&
           !std::binary_search(head.starts.begin(), head.starts.end(), tail.starts[j])) {
      ++j;
    }
    if (j == tail.starts.size()) return 0;  // no shared start within the overlap
    const auto at = std::lower_bound(head.starts.begin(), head.starts.end(), tail.starts[j]);
    items.resize(static_cast<size_t>(at - head.starts.begin()));
    items.insert(items.end(), tail.items.begin() + static_cast<ptrdiff_t>(j), tail.items.end());
  }
  FUZZ_CHECK(pbo::EncodeItems(content.data(), n, items.data(), items.size()) == fast);
  return 0;
}
