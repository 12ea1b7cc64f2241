// The encoder's two steps apart: the greedy parse of stretches of an input
// (ParseItems) and the writing of an item sequence (GroupWriter,
// EncodeItems), against CompressBlock, which is the two in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/lzss_encode.h"
#include "core/lzss_items.h"
#include "core/lzss_parser.h"
#include "support/sample_data.h"

namespace pbo {
namespace {

using Bytes = std::vector<uint8_t>;
using pbo_test::kAllSamples;
using pbo_test::MakeSample;
using pbo_test::Sample;

TEST(LzItem, CodesAreTheTwoBytesOfAReference) {
  struct Case {
    uint32_t distance, length;
    uint8_t b1, b2;  // the bytes a group holds
  } cases[] = {{1, 3, 0x01, 0x00}, {1, 18, 0x01, 0x0F}, {4095, 18, 0xFF, 0xFF},
               {18, 3, 0x12, 0x00}, {0x234, 7, 0x34, 0x24}};
  for (const Case& c : cases) {
    const LzItem item = ReferenceItem(c.distance, c.length);
    EXPECT_EQ(item & 0xFF, c.b1);
    EXPECT_EQ(item >> 8, c.b2);
    EXPECT_NE(item, kLiteralItem);
    EXPECT_EQ(ItemDistance(item), c.distance);
    EXPECT_EQ(ItemLength(item), c.length);
  }
  EXPECT_EQ(ItemLength(kLiteralItem), 1u);
}

// Joins parses of consecutive stretches: each one's items are taken from
// the first of its item starts that the joined sequence also has (a part
// that ends where the joined sequence already reaches adds nothing).
std::vector<LzItem> Stitch(const std::vector<ParsedItems>& parts) {
  std::vector<uint32_t> starts;
  std::vector<LzItem> items;
  size_t end = 0;
  for (const ParsedItems& part : parts) {
    if (!starts.empty() && part.end <= end) continue;
    size_t from = 0;              // first item of `part` to take
    size_t keep = starts.size();  // items of the joined sequence to keep
    if (!starts.empty()) {
      from = part.starts.size();
      for (size_t j = 0; j < part.starts.size(); ++j) {
        const auto at = std::lower_bound(starts.begin(), starts.end(), part.starts[j]);
        if (at != starts.end() && *at == part.starts[j]) {
          from = j;
          keep = static_cast<size_t>(at - starts.begin());
          break;
        }
      }
      if (from == part.starts.size()) return {};  // the parts do not overlap far enough
    }
    starts.resize(keep);
    items.resize(keep);
    starts.insert(starts.end(), part.starts.begin() + static_cast<ptrdiff_t>(from), part.starts.end());
    items.insert(items.end(), part.items.begin() + static_cast<ptrdiff_t>(from), part.items.end());
    end = part.end;
  }
  return items;
}

// Stretches cut at arbitrary positions (inside matches, within the first
// 4095 bytes where the window reaches the virtual spaces, right at the
// window's length) and parsed with some overlap join at their first shared
// item start into the whole input's parse (they meet within a few hundred
// bytes here): written out, CompressBlock's bytes.
TEST(ParseItems, StretchesJoinedAtASharedItemStartGiveCompressBlock) {
  for (Sample kind : kAllSamples) {
    const Bytes input = MakeSample(kind, 30000, 21);
    const size_t n = input.size();
    const Bytes whole = CompressBlock(input.data(), n);
    const ParsedItems all = ParseItems(input.data(), n, 0, n);
    EXPECT_EQ(all.end, n);
    EXPECT_EQ(EncodeItems(input.data(), n, all.items.data(), all.items.size()), whole);
    for (const std::vector<size_t>& cuts :
         {std::vector<size_t>{0, 7, 4095, 4113, 9001, 20000},
          std::vector<size_t>{0, 1, 2, 3, 17, 18, 19}, std::vector<size_t>{0, 12345, 29990}}) {
      std::vector<ParsedItems> parts;
      for (size_t k = 0; k < cuts.size(); ++k) {
        const size_t stop = k + 1 < cuts.size() ? std::min(n, cuts[k + 1] + 1000) : n;
        parts.push_back(ParseItems(input.data(), n, cuts[k], stop));
      }
      const std::vector<LzItem> items = Stitch(parts);
      ASSERT_FALSE(items.empty()) << pbo_test::SampleName(kind) << " cut at " << cuts[1];
      EXPECT_EQ(EncodeItems(input.data(), n, items.data(), items.size()), whole)
          << pbo_test::SampleName(kind) << " cut at " << cuts[1];
    }
  }
}

// From an item start of the whole parse, the parse of a stretch is exactly
// the whole parse's items there, each with its start; it stops at the first
// item starting at or past `stop`, and the last one may run past it.
TEST(ParseItems, FromAnItemStartGivesTheWholeParsesItems) {
  const Bytes input = MakeSample(Sample::kText, 12000, 5);
  const size_t n = input.size();
  const ParsedItems all = ParseItems(input.data(), n, 0, n);
  ASSERT_EQ(all.starts.size(), all.items.size());
  for (size_t j = 0; j + 1 < all.starts.size(); ++j) {
    ASSERT_EQ(all.starts[j + 1], all.starts[j] + ItemLength(all.items[j]));
  }
  for (size_t first : {size_t{0}, size_t{1}, all.starts.size() / 3, all.starts.size() - 1}) {
    const size_t start = all.starts[first];
    const size_t stop = std::min(n, start + 5000);
    const ParsedItems part = ParseItems(input.data(), n, start, stop);
    size_t last = first;
    while (last < all.starts.size() && all.starts[last] < stop) ++last;
    EXPECT_EQ(part.starts, std::vector<uint32_t>(all.starts.begin() + static_cast<ptrdiff_t>(first),
                                                 all.starts.begin() + static_cast<ptrdiff_t>(last)));
    EXPECT_EQ(part.items, std::vector<LzItem>(all.items.begin() + static_cast<ptrdiff_t>(first),
                                              all.items.begin() + static_cast<ptrdiff_t>(last)));
    EXPECT_GE(part.end, stop);
    EXPECT_LE(part.end, stop + 17);
  }
  // Nothing to parse: no items, the end where it starts.
  const ParsedItems none = ParseItems(input.data(), n, 500, 500);
  EXPECT_TRUE(none.items.empty());
  EXPECT_EQ(none.end, 500u);
  EXPECT_TRUE(ParseItems(input.data(), n, n, n + 10).items.empty());
}

// The parser holds a few MiB of the input at a time and moves them back as
// it goes: batches of any size (one item, a few, more than one call takes)
// give the same items across the moves and up to the input's end, and so
// does a parse from an item start past the first moves.
TEST(GreedyParser, BatchesOfAnySizeGiveTheSameItems) {
  Bytes input = MakeSample(Sample::kText, 1500000, 3);
  const Bytes runs = MakeSample(Sample::kRuns, 2000000, 4);
  input.insert(input.end(), runs.begin(), runs.end());
  const size_t n = input.size();
  const ParsedItems all = ParseItems(input.data(), n, 0, n);
  for (size_t capacity : {size_t{1}, size_t{7}, size_t{3} << 20}) {
    GreedyParser parser(input.data(), n, 0, n);
    std::vector<LzItem> batch(capacity);
    std::vector<LzItem> items;
    while (const size_t count = parser.Next(batch.data(), capacity)) {
      items.insert(items.end(), batch.begin(), batch.begin() + static_cast<ptrdiff_t>(count));
    }
    EXPECT_EQ(parser.position(), n);
    EXPECT_TRUE(items == all.items) << "batches of " << capacity;
  }
  const size_t first = static_cast<size_t>(
      std::lower_bound(all.starts.begin(), all.starts.end(), 2600000u) - all.starts.begin());
  const ParsedItems tail = ParseItems(input.data(), n, all.starts[first], n);
  EXPECT_TRUE(tail.items == std::vector<LzItem>(all.items.begin() + static_cast<ptrdiff_t>(first),
                                                all.items.end()));
}

class GroupEnds : public EncodeProgress {
 public:
  void OnGroupEnd(size_t encoded) override { calls.push_back(encoded); }
  std::vector<size_t> calls;
};

// Items handed to a GroupWriter in pieces of any size (a group's items
// split over calls) give the same bytes and the same progress reports.
TEST(GroupWriter, ItemsInPiecesOfAnySizeGiveTheSameGroups) {
  const Bytes input = MakeSample(Sample::kBinary, 5000, 9);
  const ParsedItems all = ParseItems(input.data(), input.size(), 0, input.size());
  GroupEnds whole_ends;
  const Bytes whole = CompressBlock(input.data(), input.size(), &whole_ends);
  for (size_t piece : {size_t{1}, size_t{3}, size_t{7}, size_t{8}, size_t{9}, size_t{1000}}) {
    Bytes out(MaxEntrySize(input.size()));
    GroupEnds ends;
    GroupWriter writer(input.data(), out.data(), &ends);
    for (size_t at = 0; at < all.items.size(); at += piece) {
      writer.Append(all.items.data() + at, std::min(piece, all.items.size() - at));
    }
    out.resize(writer.Finish(whole[whole.size() - 4] | whole[whole.size() - 3] << 8 |
                             whole[whole.size() - 2] << 16 |
                             static_cast<uint32_t>(whole[whole.size() - 1]) << 24));
    EXPECT_EQ(out, whole) << "pieces of " << piece;
    EXPECT_EQ(ends.calls, whole_ends.calls) << "pieces of " << piece;
  }
}

}  // namespace
}  // namespace pbo
