// One input parsed in parts and joined gives CompressBlock's output byte for
// byte: parts that meet the input's parse after a few items, parts that
// never meet it (a long run, where every part keeps its own phase), parts of
// every size down to 19 bytes, and the parts run on a pool.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/lzss_encode.h"
#include "core/lzss_items.h"
#include "split_encode.h"
#include "thread_pool.h"

namespace pbo_tool {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Random(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Words from a small vocabulary: matches of every length and distance.
Bytes Words(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"texture ", "grass ", "forest ", "road ",
                                       "river\r\n", "a ", "the ", "detail "};
  std::mt19937 rng(seed);
  Bytes b;
  while (b.size() < n) {
    const std::string w = kWords[rng() % 8];
    b.insert(b.end(), w.begin(), w.end());
  }
  b.resize(n);
  return b;
}

// One byte over and over (its parse is back references of 18 from position
// 1 on, so a part that starts elsewhere keeps another phase throughout), then
// a few others.
Bytes ByteRun(size_t n) {
  Bytes b(n, 'a');
  for (size_t i = n / 2; i < n / 2 + 40 && i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

Bytes Joined(const Bytes& data, const std::vector<size_t>& bounds) {
  std::vector<pbo::ParsedItems> parsed;
  for (size_t k = 0; k + 1 < bounds.size(); ++k) {
    parsed.push_back(pbo::ParseItems(data.data(), data.size(), bounds[k], bounds[k + 1]));
  }
  const std::vector<pbo::LzItem> items = JoinParts(data.data(), data.size(), bounds, parsed);
  return pbo::EncodeItems(data.data(), data.size(), items.data(), items.size());
}

TEST(SplitEncode, JoinedPartsGiveTheWholeInputsEncoding) {
  const struct {
    const char* what;
    Bytes data;
  } inputs[] = {
      {"random", Random(20000, 1)},
      {"words", Words(30000, 2)},
      {"run", ByteRun(30000)},
      {"mixed", [] {
         Bytes b = Words(9000, 3);
         const Bytes r = Random(3000, 4);
         const Bytes a = ByteRun(9000);
         b.insert(b.end(), r.begin(), r.end());
         b.insert(b.end(), a.begin(), a.end());
         return b;
       }()},
  };
  for (const auto& input : inputs) {
    const Bytes whole = pbo::CompressBlock(input.data.data(), input.data.size());
    for (size_t parts : {size_t{2}, size_t{3}, size_t{7}, size_t{40}, size_t{600}}) {
      SCOPED_TRACE(std::string(input.what) + " in " + std::to_string(parts) + " parts");
      EXPECT_EQ(Joined(input.data, PartBounds(input.data.size(), parts)), whole);
    }
    // Bounds at every phase of the run's references, and just off them.
    for (size_t cut = 19; cut < 60; ++cut) {
      SCOPED_TRACE(std::string(input.what) + " cut at " + std::to_string(cut));
      EXPECT_EQ(Joined(input.data, {0, cut, 2 * cut + 1, input.data.size()}), whole);
    }
  }
}

TEST(SplitEncode, PartsOnAPoolGiveTheWholeInputsEncoding) {
  ThreadPool pool(3);
  Bytes data = Words(3 * kMinEncodePart, 5);
  const Bytes run = ByteRun(kMinEncodePart + 12345);
  data.insert(data.end(), run.begin(), run.end());
  const Bytes whole = pbo::CompressBlock(data.data(), data.size());
  PartedEncode parted(pool, std::make_shared<const Bytes>(data));
  EXPECT_EQ(parted.Finish(), whole);
}

}  // namespace
}  // namespace pbo_tool
