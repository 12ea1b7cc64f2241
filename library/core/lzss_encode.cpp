#include "core/lzss_encode.h"

#include "core/checksum.h"
#include "core/lzss_parser.h"

namespace pbo {

namespace {
constexpr size_t kWindow = 4095;
constexpr size_t kVirtual = 18;
constexpr size_t kMinMatch = 3;
constexpr size_t kBatch = 2048;  // items parsed before they are written
}  // namespace

std::vector<uint8_t> CompressBlock(const uint8_t* data, size_t n,
                                   EncodeProgress* progress) {
  if (n == 0) return {};  // an empty file has no entry data, not even a checksum
  std::vector<uint8_t> out(MaxEntrySize(n));
  GreedyParser parser(data, n, 0, n);
  GroupWriter writer(data, out.data(), progress);
  LzItem items[kBatch];
  while (const size_t count = parser.Next(items, kBatch)) writer.Append(items, count);
  out.resize(writer.Finish(EntryChecksum(data, n)));
  return out;
}

int32_t FindMatch(const uint8_t* data, size_t n, size_t i, size_t m) {
  // The reference rule, literally: every window position from the nearest
  // to the farthest, with no index. CompressBlock selects the same matches
  // through hash chains; this one stays as the definition they agree with.
  auto byte = [data](int64_t x) -> uint8_t { return x < 0 ? ' ' : data[x]; };
  (void)n;
  const int64_t pos = static_cast<int64_t>(i);
  int64_t start = pos - static_cast<int64_t>(kWindow);
  if (start < -static_cast<int64_t>(kVirtual)) start = -static_cast<int64_t>(kVirtual);
  size_t best = kMinMatch;
  int32_t selected = -1;
  for (int64_t p = pos - 1; p >= start; --p) {
    if (byte(p) != byte(pos)) continue;
    size_t k = 1;
    while (k < m && byte(p + static_cast<int64_t>(k)) == byte(pos + static_cast<int64_t>(k))) ++k;
    if (k >= best) {
      best = k;
      selected = static_cast<int32_t>(p * 100 + static_cast<int64_t>(k));
      if (k == m) break;
    }
  }
  return selected;
}

}  // namespace pbo
