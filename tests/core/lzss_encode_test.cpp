// The encoder's fast search against the literal search rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/lzss_encode.h"
#include "core/lzss_items.h"
#include "core/lzss_parser.h"
#include "support/literal_encoder.h"
#include "support/sample_data.h"

namespace pbo {
namespace {

using Bytes = std::vector<uint8_t>;
using pbo_test::kAllSamples;
using pbo_test::MakeSample;
using pbo_test::LiteralCompress;
using pbo_test::Sample;

// Inputs long enough to slide the window several times over.
TEST(CompressBlock, MatchesTheLiteralRuleOnEveryKindOfInput) {
  for (Sample kind : kAllSamples) {
    for (uint32_t seed = 1; seed <= 3; ++seed) {
      const Bytes input = MakeSample(kind, 20000 + seed * 777, seed);
      ASSERT_EQ(CompressBlock(input.data(), input.size()),
                LiteralCompress(input.data(), input.size()))
          << pbo_test::SampleName(kind) << " seed " << seed;
    }
  }
}

// Lengths 1..40 end at every item of a group, with 0, 1 and 2 bytes left
// (literals by the short-input rule) and with lookaheads shorter than 18.
TEST(CompressBlock, MatchesTheLiteralRuleAtEveryEndOfInput) {
  for (Sample kind : kAllSamples) {
    const Bytes base = MakeSample(kind, 300, 7);
    for (size_t n = 1; n <= base.size(); ++n) {
      ASSERT_EQ(CompressBlock(base.data(), n), LiteralCompress(base.data(), n))
          << pbo_test::SampleName(kind) << " length " << n;
    }
  }
}

// Near the input's start the window reaches into the 18 virtual spaces;
// inputs of spaces mixed with other bytes make those the best candidates.
TEST(CompressBlock, MatchesTheLiteralRuleAgainstTheVirtualSpaces) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    Bytes input(1 + rng() % 60);
    for (uint8_t& b : input) b = rng() % 4 ? ' ' : static_cast<uint8_t>('x' + rng() % 2);
    ASSERT_EQ(CompressBlock(input.data(), input.size()),
              LiteralCompress(input.data(), input.size()))
        << "round " << round;
  }
}

// Candidates for one lookahead, placed by hand: each shares the first
// `length` bytes of the lookahead "ABCDEFGHIJKLMNOPQRST" and then differs;
// distances from the lookahead's position. The rest is lower-case filler,
// which never shares a byte with the lookahead.
struct Candidate {
  size_t distance;
  size_t length;
};

Bytes WithCandidates(const std::vector<Candidate>& candidates, size_t position) {
  static const char kLook[] = "ABCDEFGHIJKLMNOPQRST";
  std::mt19937 rng(static_cast<uint32_t>(position));
  Bytes input(position + 20);
  for (uint8_t& b : input) b = static_cast<uint8_t>('a' + rng() % 25);  // a..y
  for (const Candidate& c : candidates) {
    std::copy(kLook, kLook + c.length, input.begin() + static_cast<ptrdiff_t>(position - c.distance));
    if (c.length < 18) input[position - c.distance + c.length] = 'z';
  }
  std::copy(kLook, kLook + 20, input.begin() + static_cast<ptrdiff_t>(position));
  return input;
}

// The whole input's encoding from a parser whose second hash chain starts
// on `prefix`-byte prefixes (inputs below 64 KiB keep it).
Bytes CompressFromPrefix(const Bytes& input, int prefix) {
  GreedyParser parser(input.data(), input.size(), 0, input.size(), prefix);
  std::vector<LzItem> items(2048);
  size_t count = 0;
  while (const size_t got = parser.Next(items.data() + count, 2048)) {
    count += got;
    items.resize(count + 2048);
  }
  return EncodeItems(input.data(), input.size(), items.data(), count);
}

// The tie-breaks, with candidates the search meets in every state it has:
// ties of 3 bytes, a best of 4 to 7 tied and beaten, a best of 8 or more,
// full-length candidates (the nearest wins, and ends the search), and the
// window's far edge (4095 is in, 4096 is out); with the second chain on 5-
// and on 4-byte prefixes (then a best of 4 is searched on that chain).
TEST(CompressBlock, MatchesTheLiteralRuleOnHandMadeTieBreaks) {
  const std::vector<std::vector<Candidate>> cases = {
      {{40, 3}, {700, 3}, {2100, 3}},                      // farthest of equal 3s
      {{40, 3}, {300, 4}, {800, 3}, {1500, 4}, {2600, 3}},   // farthest 4 among 3s
      {{30, 5}, {90, 6}, {300, 5}, {500, 7}, {900, 7}, {1300, 6}},
      {{30, 4}, {60, 7}, {100, 8}, {400, 4}, {700, 8}, {1000, 7}},
      {{20, 8}, {80, 9}, {300, 8}, {600, 9}, {900, 12}, {1500, 12}, {2000, 3}},
      {{50, 17}, {900, 17}, {3000, 16}},                   // longest below 18
      {{60, 9}, {400, 18}, {800, 18}, {1200, 17}},         // nearest full length
      {{100, 18}, {4095, 18}},                             // nearest full length
      {{100, 5}, {4095, 18}},                              // full length at the edge
      {{100, 5}, {4096, 18}},                              // full length just outside
      {{20, 3}, {4095, 6}, {4096, 9}},                     // farthest, at the edge
      {{4094, 4}, {4095, 4}, {4096, 4}},
  };
  for (size_t k = 0; k < cases.size(); ++k) {
    const Bytes input = WithCandidates(cases[k], 5000);
    const Bytes literal = LiteralCompress(input.data(), input.size());
    ASSERT_EQ(CompressBlock(input.data(), input.size()), literal) << "case " << k;
    ASSERT_EQ(CompressFromPrefix(input, 4), literal) << "case " << k << ", 4-byte prefixes";
  }
}

// Where the window's far edge crosses the 18 virtual spaces: a lookahead of
// three spaces at positions around 4077 (the last with all 18 in the window)
// and 4095 (the first with none) sees fewer and fewer of them.
TEST(CompressBlock, MatchesTheLiteralRuleWhereTheWindowLeavesTheSpaces) {
  for (size_t i : {4070, 4076, 4077, 4078, 4079, 4092, 4093, 4094, 4095, 4096}) {
    Bytes input(i + 40);
    std::mt19937 rng(static_cast<uint32_t>(i));
    for (uint8_t& b : input) b = static_cast<uint8_t>('a' + rng() % 26);
    for (size_t k = 0; k < 3; ++k) input[i + k] = ' ';
    ASSERT_EQ(CompressBlock(input.data(), input.size()),
              LiteralCompress(input.data(), input.size()))
        << "spaces at " << i;
  }
}

// Checks the items starting in [from, to) of the whole input's parse
// against FindMatch, position by position (FindMatch is the rule itself;
// a whole literal encoding of long inputs would take minutes).
void ExpectItemsFollowTheRule(const Bytes& input, size_t from, size_t to) {
  const size_t n = input.size();
  const ParsedItems all = ParseItems(input.data(), n, 0, n);
  ASSERT_EQ(EncodeItems(input.data(), n, all.items.data(), all.items.size()),
            CompressBlock(input.data(), n));
  size_t checked = 0;
  for (size_t j = 0; j < all.starts.size(); ++j) {
    const size_t i = all.starts[j];
    if (i < from || i >= to) continue;
    const size_t m = n - i < 18 ? n - i : 18;
    const int32_t code = m >= 3 ? FindMatch(input.data(), n, i, m) : -1;
    if (code == -1) {
      ASSERT_EQ(all.items[j], kLiteralItem) << "at " << i;
    } else {
      int32_t p;
      int32_t k;
      SplitMatch(code, &p, &k);
      ASSERT_EQ(all.items[j], ReferenceItem(static_cast<uint32_t>(static_cast<int64_t>(i) - p),
                                            static_cast<uint32_t>(k)))
          << "at " << i;
    }
    ++checked;
  }
  EXPECT_GT(checked, (to - from) / 20);
}

// The index keeps positions modulo 65536: a chain whose previous entry is
// 65536 to 69630 bytes back wraps around into the window. "QRS" at 1000
// comes back at 1000 + 65536 + 2000 and later, among filler that never
// holds it.
TEST(CompressBlock, FollowsTheRuleWhereChainLinksWrapAround) {
  Bytes input(80000);
  std::mt19937 rng(5);
  for (uint8_t& b : input) b = static_cast<uint8_t>('a' + rng() % 16);
  for (size_t at : {1000, 1000 + 65536 + 2000, 1000 + 65536 + 2100, 1000 + 65536 + 4094}) {
    input[at] = 'Q';
    input[at + 1] = 'R';
    input[at + 2] = 'S';
  }
  ExpectItemsFollowTheRule(input, 66000, 72000);
}

// Past 1 MiB the parser moves its coordinates back (and again every MiB,
// each time at the end of a batch of items, a few KB on): the items on both
// sides of each move and up to the input's end follow the rule.
TEST(CompressBlock, FollowsTheRuleAcrossTheCoordinateMoves) {
  // Runs make long items, so that a batch ends up to some KB past the
  // point where a move is due, and the moves are by different amounts.
  Bytes input = MakeSample(Sample::kText, 1200000, 8);
  const Bytes runs = MakeSample(Sample::kRuns, 2400000, 9);
  input.insert(input.end(), runs.begin(), runs.end());
  for (size_t mib : {1, 2, 3}) {
    const size_t at = mib << 20;
    ExpectItemsFollowTheRule(input, at - 2000, at + 40000);
  }
  ExpectItemsFollowTheRule(input, input.size() - 3000, input.size());
}

// The second chain's prefix follows the input (binary records: 4 bytes;
// text: 5), and each change builds that chain anew from the window: the
// items after every change follow the rule.
TEST(CompressBlock, FollowsTheRuleWhereTheSecondChainChangesItsPrefix) {
  Bytes input = MakeSample(Sample::kBinary, 200000, 4);
  for (const Bytes& part :
       {MakeSample(Sample::kText, 200000, 5), MakeSample(Sample::kBinary, 200000, 6)}) {
    input.insert(input.end(), part.begin(), part.end());
  }
  GreedyParser parser(input.data(), input.size(), 0, input.size());
  LzItem batch[2048];
  std::vector<size_t> changes;  // input positions where a batch starts with a new prefix
  int prefix = parser.long_prefix();
  for (size_t at = 0; parser.Next(batch, 2048) != 0; at = parser.position()) {
    if (parser.long_prefix() != prefix) changes.push_back(at);
    prefix = parser.long_prefix();
  }
  ASSERT_EQ(changes.size(), 3u);  // to 4, to 5, to 4
  for (size_t at : changes) ExpectItemsFollowTheRule(input, at, at + 20000);
}

TEST(FindMatch, EncodesPositionAndLengthAsOneNumber) {
  // "   abc": at position 0 the farthest virtual space, p = -18, length 3.
  const Bytes input = {' ', ' ', ' ', 'a', 'b', 'c'};
  const int32_t code = FindMatch(input.data(), input.size(), 0, 6);
  EXPECT_EQ(code, -18 * 100 + 3);
  int32_t p;
  int32_t k;
  SplitMatch(code, &p, &k);
  EXPECT_EQ(p, -18);
  EXPECT_EQ(k, 3);
  SplitMatch(-497, &p, &k);
  EXPECT_EQ(p, -5);
  EXPECT_EQ(k, 3);
  // No match.
  EXPECT_EQ(FindMatch(input.data(), input.size(), 3, 3), -1);
}

class GroupEnds : public EncodeProgress {
 public:
  void OnGroupEnd(size_t encoded) override { calls.push_back(encoded); }
  std::vector<size_t> calls;
};

TEST(CompressBlock, ReportsTheInputPositionAfterEveryGroup) {
  // 17 distinct bytes: groups of 8, 8 and 1 literals.
  Bytes input;
  for (uint8_t b = 'a'; b < 'a' + 17; ++b) input.push_back(b);
  GroupEnds seen;
  CompressBlock(input.data(), input.size(), &seen);
  EXPECT_EQ(seen.calls, (std::vector<size_t>{8, 16, 17}));

  // 40 x a: one group of four items (literal, 18, 18, 3).
  const Bytes run(40, 'a');
  GroupEnds run_seen;
  CompressBlock(run.data(), run.size(), &run_seen);
  EXPECT_EQ(run_seen.calls, (std::vector<size_t>{40}));
}

}  // namespace
}  // namespace pbo
