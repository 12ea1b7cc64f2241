#include "core/lzss_parser.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace pbo {

namespace {

constexpr int32_t kWindow = 4095;   // farthest distance
constexpr int32_t kVirtual = 18;    // spaces assumed before the input
constexpr int32_t kMinMatch = 3;
constexpr int32_t kMaxMatch = 18;
// The working copy holds the input from the window's first byte on at
// kFront; the virtual spaces lie just before it. Positions below kFront
// (other than the spaces) never enter the index, and the window never
// reaches them once the position is kFront + kWindow.
constexpr int32_t kFront = 4096;
// Zeros after the copied input: word loads read up to 24 bytes past a
// position, hashes 5. Also the input copied ahead of a span's end.
constexpr size_t kTail = 64;
// Every ~1 MiB the copy's content and its coordinates are moved back by a
// multiple of 65536 (see Slide): the copy holds a few MiB of any input, and
// the coordinates stay far below 2^31.
constexpr int32_t kRebaseStep = 1 << 20;
// The most positions one call of Next parses.
constexpr size_t kMaxSpan = size_t{1} << 20;
// How often the prefix length of the second chain is chosen again (input
// positions), and the least references of 4 or more bytes that a choice
// rests on.
constexpr size_t kChoiceStep = size_t{1} << 16;
constexpr uint32_t kChoiceSample = 256;

// Each position is entered in two hash chains: one of positions with the
// same 3-byte prefix hash, one (the long chain) with the same 4- or 5-byte
// prefix hash, as chosen while the parse goes (ChoosePrefix). A chain head
// holds its position's low 16 bits; a link, kept for the last kRing
// positions, the distance less 1 to the chain's previous position, also in
// 16 bits. The distance to a head is thus known modulo 65536, and a link of
// a distance of 65536 or more wraps around. Such a wrapped step may land on
// some other position of the window, but only when the chain has nothing
// left in the window; that position does not share the chain's prefix, so
// it is never selected (every candidate is judged by its bytes).
constexpr uint32_t kRing = 4096;
constexpr uint32_t kRingMask = kRing - 1;
// The initial head: for the first 61,000 positions its distance is beyond
// the window, so no chain leads below the first indexed position; later it
// wraps around as above, when the window lies far above that position.
constexpr uint16_t kNoHead = static_cast<uint16_t>(kFront - kVirtual - kRing);

using Word = uintptr_t;  // the widest load the target does in one step

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

inline Word LoadWord(const uint8_t* p) {
  Word v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Index of the first set bit's byte (x != 0), in little-endian byte order.
inline uint32_t FirstByte(Word x) {
  return (sizeof(Word) == 8 ? static_cast<uint32_t>(__builtin_ctzll(x))
                            : static_cast<uint32_t>(__builtin_ctz(static_cast<uint32_t>(x)))) >> 3;
}

// Common prefix length of a and b, compared a word at a time: exact when
// below 18, else 18 or a little more.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b) {
  uint32_t k = 0;
#pragma GCC unroll 5
  for (; k < static_cast<uint32_t>(kMaxMatch); k += sizeof(Word)) {
    const Word x = LoadWord(a + k) ^ LoadWord(b + k);
    if (x != 0) return k + FirstByte(x);
  }
  return k;
}

// Hashes of the prefix whose first 4 bytes are w (little-endian) and whose
// fifth is b4: the top bits of products with large odd constants. 32-bit
// arithmetic throughout, which a 32-bit target does in one instruction.
template <int kBits>
inline uint32_t Hash3(uint32_t w) {
  return ((w << 8) * 2654435761u) >> (32 - kBits);
}
template <int kBits, int kPrefix>
inline uint32_t HashLong(uint32_t w, uint32_t b4) {
  return kPrefix == 4 ? (w * 2246822519u) >> (32 - kBits)
                      : (w * 2246822519u + (b4 << 24)) >> (32 - kBits);
}

// Whether the kPrefix (4 or 5) bytes at a and b are the same.
template <int kPrefix>
inline bool SamePrefix(const uint8_t* a, const uint8_t* b) {
  const uint32_t x = Load32(a) ^ Load32(b);
  return kPrefix == 4 ? x == 0 : (x | (a[4] ^ b[4])) == 0;
}

struct Found {
  int32_t pos;   // -1 for none
  uint32_t len;
};

// The search rule over one chain with the full lookahead of 18 bytes: from
// the candidate q (>= low) nearest first, a candidate of at least `best`
// (3, 4 or 5) bytes is taken when at least as long as the best so far, and
// one of 18 ends the search. Every candidate of that length or more is on
// the chain, so the selection is the rule's own.
//
// A candidate is judged by as few bytes as tell whether it ties with the
// best so far or may beat it: while the best is 3, the first 4 bytes; up to
// 7, also the 4 that end one past the best length; from 8 on, the 3 before
// the best length. Only a candidate that may be longer is measured whole,
// which seldom happens, so the common steps have no unpredictable branch.
// The loops follow addresses rather than positions (the text is aligned so
// that an address gives the ring slot), which spares a 32-bit target a
// register.
inline __attribute__((always_inline)) Found WalkFull(const uint8_t* text, const uint16_t* link, int32_t q, int32_t low,
               const uint8_t* look, uint32_t best) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(text);
  const uintptr_t first = base + static_cast<uintptr_t>(low);
  auto at = [](uintptr_t a) { return reinterpret_cast<const uint8_t*>(a); };
  auto next = [link](uintptr_t a) { return a - link[a & kRingMask] - 1; };
  uintptr_t a = base + static_cast<uintptr_t>(q);
  uintptr_t sel = 0;  // none (no text lies at address 0)
  {
    const uint32_t k = CommonLength(at(a), look);
    if (k >= static_cast<uint32_t>(kMaxMatch)) return {q, static_cast<uint32_t>(kMaxMatch)};
    if (k >= best) {
      best = k;
      sel = a;
    }
    a = next(a);
  }
  const uint32_t w0 = Load32(look);
  if (best == 3) {
    // Any candidate sharing the first 3 bytes ties, until one shares 4.
    for (; a >= first; a = next(a)) {
      const uint32_t x = Load32(at(a)) ^ w0;
      if (__builtin_expect(x == 0, 0)) break;
      sel = (x & 0xFFFFFFu) == 0 ? a : sel;
    }
  }
  while (a >= first) {
    const uint32_t off = best - 3;
    const uint32_t wb = Load32(look + off);  // the 3 bytes before `best` and the one at it
    if (best < 8) {
      // [0, 4) and [best - 3, best] cover the prefix and the byte at best.
      for (; a >= first; a = next(a)) {
        const uint32_t x = Load32(at(a)) ^ w0;
        const uint32_t y = Load32(at(a) + off) ^ wb;
        if (__builtin_expect((x | y) == 0, 0)) break;
        sel = (x | (y & 0xFFFFFFu)) == 0 ? a : sel;  // a tie
      }
    } else {
      for (; a >= first; a = next(a)) {
        if (__builtin_expect(((Load32(at(a) + off) ^ wb) & 0xFFFFFFu) == 0, 0)) break;
      }
    }
    if (a < first) break;
    // Possibly longer (or, from 8 on, a tie): measured whole.
    const uint32_t k = CommonLength(at(a), look);
    if (k >= best) {
      if (k >= static_cast<uint32_t>(kMaxMatch)) {
        return {static_cast<int32_t>(a - base), static_cast<uint32_t>(kMaxMatch)};
      }
      best = k;
      sel = a;
    }
    a = next(a);
  }
  return {sel == 0 ? -1 : static_cast<int32_t>(sel - base), best};
}

// The search rule over one chain for a lookahead of m < 18 bytes (the
// input's last bytes): plain, as it runs only there.
Found WalkShort(const uint8_t* text, const uint16_t* link, int32_t q, int32_t low,
                const uint8_t* look, uint32_t best, uint32_t m) {
  int32_t sel = -1;
  for (; q >= low; q -= link[static_cast<uint32_t>(q) & kRingMask] + 1) {
    uint32_t k = CommonLength(text + q, look);
    k = k < m ? k : m;
    if (k >= best) {
      best = k;
      sel = q;
      if (k == m) break;
    }
  }
  return {sel, best};
}

}  // namespace

struct GreedyParser::State {
  std::unique_ptr<uint8_t[]> copy;
  uint8_t* text = nullptr;   // the copy at coordinate 0, aligned to kRing
  int32_t cur = 0;           // coordinate of the next item
  size_t pos = 0;            // its input position
  const uint8_t* data = nullptr;
  size_t n = 0;
  size_t stop = 0;
  size_t copy_end = 0;       // input position after the last one the parse reads
  size_t filled = 0;         // input position after the last one copied
  int bits = 0;              // 3-byte chain heads: 2^bits; long chain: 2^(bits - 1)
  int prefix = 5;            // the long chain's prefix length, 4 or 5
  size_t next_choice = 0;    // input position of the next choice of prefix
  uint32_t refs4 = 0;        // references of 4 bytes since the last choice
  uint32_t refs5 = 0;        // and of 5 or more
  // The 3-byte chain heads, the long ones, the 3-byte chain links, the
  // long ones: one block, so that one register reaches them all.
  std::unique_ptr<uint16_t[]> index;

  size_t head_count() const { return (size_t{3} << bits) / 2; }

  int32_t Coordinate(size_t p) const {
    return cur + (static_cast<int32_t>(p) - static_cast<int32_t>(pos));
  }

  // Copies the input up to position `until` (at most copy_end), and the
  // zeros after copy_end once it is reached.
  void Fill(size_t until) {
    until = std::min(until, copy_end);
    if (filled >= until) return;
    std::memcpy(text + Coordinate(filled), data + filled, until - filled);
    filled = until;
    if (filled == copy_end) std::memset(text + Coordinate(filled), 0, kTail);
  }

  // Moves the copy's content and the coordinates back by a multiple of
  // 65536, which leaves heads and ring slots as they are, keeping the
  // window at or above kFront. What lies below the window is dropped.
  void Slide() {
    const int32_t r = (cur - kFront - kWindow) & ~0xFFFF;
    const int32_t end = Coordinate(filled) + static_cast<int32_t>(kTail);
    std::memmove(text + kFront, text + kFront + r, static_cast<size_t>(end - kFront - r));
    cur -= r;
  }
};

namespace {

// The index seen through one base pointer: the offsets of its four parts
// are constants, so that a 32-bit target keeps a single register for them.
template <int kBits, int kPrefix>
struct Chains {
  static constexpr uint32_t kHeadLong = 1u << kBits;
  static constexpr uint32_t kLink3 = kHeadLong + (1u << (kBits - 1));
  static constexpr uint32_t kLinkLong = kLink3 + kRing;

  explicit Chains(GreedyParser::State& s) : ix(s.index.get()) {}

  const uint16_t* link3() const { return ix + kLink3; }
  const uint16_t* link_long() const { return ix + kLinkLong; }

  // Enters q in both chains; `d3` and `dl` receive its links, the
  // distances less 1 (modulo 65536) to each chain's previous head.
  inline void Insert(const uint8_t* text, int32_t q, uint32_t* d3, uint32_t* dl) const {
    const uint32_t w = Load32(text + q);
    const uint32_t a = Hash3<kBits>(w);
    const uint32_t b = kHeadLong + HashLong<kBits - 1, kPrefix>(w, text[q + 4]);
    const uint32_t slot = static_cast<uint32_t>(q) & kRingMask;
    *d3 = static_cast<uint16_t>(q - 1 - ix[a]);
    *dl = static_cast<uint16_t>(q - 1 - ix[b]);
    ix[kLink3 + slot] = static_cast<uint16_t>(*d3);
    ix[kLinkLong + slot] = static_cast<uint16_t>(*dl);
    ix[a] = static_cast<uint16_t>(q);
    ix[b] = static_cast<uint16_t>(q);
  }
  inline void Insert(const uint8_t* text, int32_t q) const {
    uint32_t d3;
    uint32_t dl;
    Insert(text, q, &d3, &dl);
  }
  // Enters q in the long chain alone.
  inline void InsertLong(const uint8_t* text, int32_t q) const {
    const uint32_t b = kHeadLong + HashLong<kBits - 1, kPrefix>(Load32(text + q), text[q + 4]);
    ix[kLinkLong + (static_cast<uint32_t>(q) & kRingMask)] = static_cast<uint16_t>(q - 1 - ix[b]);
    ix[b] = static_cast<uint16_t>(q);
  }

  uint16_t* ix;
};

// Parses from s.cur while below `limit` (text coordinates); positions below
// `full` have the whole lookahead of 18 bytes, `end` is the input's end.
// Every position the items cover enters the index.
// @return the items written.
template <int kBits, int kPrefix>
__attribute__((noinline)) size_t ParseSpan(GreedyParser::State& s, LzItem* items, int32_t limit,
                                           int32_t full, int32_t end) {
  const Chains<kBits, kPrefix> chains(s);
  const uint8_t* const text = s.text;
  LzItem* it = items;
  int32_t cur = s.cur;
  const int32_t full_limit = std::min(limit, full);
  while (cur < full_limit) {
    const uint8_t* const look = text + cur;
    uint32_t d3;
    uint32_t dl;
    chains.Insert(text, cur, &d3, &dl);
    if (d3 >= static_cast<uint32_t>(kWindow)) {  // no candidate shares even the 3-byte hash
      *it++ = kLiteralItem;
      ++cur;
      continue;
    }
    const int32_t low = cur - kWindow;
    const int32_t q3 = cur - 1 - static_cast<int32_t>(d3);
    // When the long chain's nearest entry shares its prefix, the selected
    // match is at least that long and on that shorter chain.
    const bool in_long = dl < static_cast<uint32_t>(kWindow);
    const int32_t ql = in_long ? cur - 1 - static_cast<int32_t>(dl) : q3;  // readable either way
    const bool on_long = in_long && SamePrefix<kPrefix>(text + ql, look);
    const Found f = WalkFull(text, on_long ? chains.link_long() : chains.link3(),
                             on_long ? ql : q3, low, look, on_long ? kPrefix : kMinMatch);
    if (f.pos < 0) {
      *it++ = kLiteralItem;
      ++cur;
      continue;
    }
    // Counted in the state, not in registers, which the 32-bit target
    // lacks in the literal loop.
    s.refs4 += f.len == 4;
    s.refs5 += f.len >= 5;
    *it++ = ReferenceItem(static_cast<uint32_t>(cur - f.pos), f.len);
    const int32_t next = cur + static_cast<int32_t>(f.len);
    for (++cur; cur < next; ++cur) chains.Insert(text, cur);
  }
  // The last 17 positions of the input: a shorter lookahead, and the last
  // two are literals by the rule.
  while (cur < limit) {
    const int32_t left = end - cur;
    if (left < kMinMatch) {
      *it++ = kLiteralItem;
      ++cur;
      continue;
    }
    const uint32_t m = static_cast<uint32_t>(std::min(left, kMaxMatch));
    const uint8_t* const look = text + cur;
    uint32_t d3;
    uint32_t dl;
    chains.Insert(text, cur, &d3, &dl);
    const int32_t low = cur - kWindow;
    const int32_t q3 = cur - 1 - static_cast<int32_t>(d3);
    const int32_t ql = cur - 1 - static_cast<int32_t>(dl);
    Found f{-1, 0};
    if (d3 < static_cast<uint32_t>(kWindow)) {
      const bool on_long = m >= static_cast<uint32_t>(kPrefix) &&
                           dl < static_cast<uint32_t>(kWindow) &&
                           SamePrefix<kPrefix>(text + ql, look);
      f = on_long ? WalkShort(text, chains.link_long(), ql, low, look, kPrefix, m)
                  : WalkShort(text, chains.link3(), q3, low, look, kMinMatch, m);
    }
    if (f.pos < 0) {
      *it++ = kLiteralItem;
      ++cur;
      continue;
    }
    *it++ = ReferenceItem(static_cast<uint32_t>(cur - f.pos), f.len);
    const int32_t next = cur + static_cast<int32_t>(f.len);
    for (++cur; cur < next; ++cur) chains.Insert(text, cur);
  }
  const size_t count = static_cast<size_t>(it - items);
  s.pos += static_cast<size_t>(cur - s.cur);
  s.cur = cur;
  return count;
}

// Calls f(bits, prefix) with the state's table size (s.bits) and long-chain
// prefix (s.prefix) as compile-time constants (std::integral_constant), so
// that each pair has code of its own.
template <class F>
auto WithShape(const GreedyParser::State& s, F f) {
  auto with_prefix = [&](auto bits) {
    return s.prefix == 4 ? f(bits, std::integral_constant<int, 4>())
                         : f(bits, std::integral_constant<int, 5>());
  };
  switch (s.bits) {
    case 15: return with_prefix(std::integral_constant<int, 15>());
    case 13: return with_prefix(std::integral_constant<int, 13>());
    default: return with_prefix(std::integral_constant<int, 10>());
  }
}

template <int kBits, int kPrefix>
void IndexWindow(GreedyParser::State& s, int32_t from) {
  const Chains<kBits, kPrefix> chains(s);
  for (int32_t q = from; q < s.cur; ++q) chains.Insert(s.text, q);
}

// Builds the long chain anew for s.prefix from the positions in the window
// (a choice comes kChoiceStep positions after the first parsed one, when
// the window holds indexed positions only).
template <int kBits, int kPrefix>
void IndexLong(GreedyParser::State& s) {
  const Chains<kBits, kPrefix> chains(s);
  std::fill(s.index.get() + Chains<kBits, kPrefix>::kHeadLong,
            s.index.get() + Chains<kBits, kPrefix>::kLink3, kNoHead);
  for (int32_t q = s.cur - kWindow; q < s.cur; ++q) chains.InsertLong(s.text, q);
}

// Chooses the long chain's prefix from the references since the last
// choice. Where the best match has 4 bytes, a search on a 5-byte chain
// walks the whole 3-byte chain, one on a 4-byte chain only the candidates
// sharing 4 bytes; where it has 5 or more, the 5-byte chain holds fewer
// candidates. With 3 references of 5 bytes or more for each of 4 the two
// choices measured even (binary code and textures take 4, text 5). Either
// chain selects the same matches, so the choice changes only the speed.
void ChoosePrefix(GreedyParser::State& s) {
  if (s.refs4 + s.refs5 < kChoiceSample) return;
  const int prefix = s.refs5 >= 3 * s.refs4 ? 5 : 4;
  s.refs4 = 0;
  s.refs5 = 0;
  if (prefix == s.prefix) return;
  s.prefix = prefix;
  WithShape(s, [&s](auto table_bits, auto chain_prefix) {
    IndexLong<table_bits, chain_prefix>(s);
  });
}

}  // namespace

GreedyParser::GreedyParser(const uint8_t* data, size_t n, size_t start, size_t stop,
                           int long_prefix)
    : s_(new State) {
  State& s = *s_;
  s.prefix = long_prefix == 4 ? 4 : 5;
  s.n = n;
  s.stop = std::min(stop, n);
  s.pos = start;
  if (start >= s.stop) return;
  // The copy: from the window's first byte to what the parse up to `stop`
  // reads (its last item's bytes and the lookahead), then zeros; filled as
  // the parse goes and moved back by Slide, so that it holds at most the
  // window, the positions before a move is due and one span.
  const size_t base = start > static_cast<size_t>(kWindow) ? start - kWindow : 0;
  s.data = data;
  s.copy_end = std::min(n, s.stop + kTail);
  const size_t most = kWindow + kRebaseStep + kMaxSpan + kTail;
  const size_t length = std::min(s.copy_end - base, most);
  // Text coordinates and addresses agree modulo kRing (WalkFull uses it).
  s.copy.reset(new uint8_t[kRing + kFront + length + kTail]);
  const uintptr_t misalign = reinterpret_cast<uintptr_t>(s.copy.get()) & kRingMask;
  s.text = s.copy.get() + (misalign == 0 ? 0 : kRing - misalign);
  std::memset(s.text, 0, kFront);
  if (base == 0) std::memset(s.text + kFront - kVirtual, ' ', kVirtual);
  s.cur = kFront + static_cast<int32_t>(start - base);
  s.filled = base;
  s.Fill(start + kTail);
  // Smaller tables for smaller inputs: any size finds the same matches, and
  // packing many small files should not clear 96 KB of heads for each.
  const size_t positions = s.stop - base + kVirtual;
  s.bits = positions > (size_t{1} << 14) ? 15 : positions > (size_t{1} << 11) ? 13 : 10;
  s.index.reset(new uint16_t[s.head_count() + 2 * kRing]);
  std::fill(s.index.get(), s.index.get() + s.head_count(), kNoHead);
  const int32_t from = base == 0 ? kFront - kVirtual : kFront;
  s.next_choice = start + kChoiceStep;
  WithShape(s, [&s, from](auto table_bits, auto chain_prefix) {
    IndexWindow<table_bits, chain_prefix>(s, from);
  });
}

GreedyParser::~GreedyParser() = default;

size_t GreedyParser::position() const { return s_->pos; }

int GreedyParser::long_prefix() const { return s_->prefix; }

size_t GreedyParser::Next(LzItem* items, size_t capacity) {
  State& s = *s_;
  if (s.pos >= s.stop || capacity == 0) return 0;
  if (s.cur - kFront - kWindow >= kRebaseStep) s.Slide();
  if (s.pos >= s.next_choice) {
    ChoosePrefix(s);
    s.next_choice = s.pos + kChoiceStep;
  }
  const size_t span = std::min({s.stop - s.pos, capacity, kMaxSpan});
  s.Fill(s.pos + span + kTail);
  const size_t left = s.n - s.pos;
  const size_t full = left > 17 ? std::min(span, left - 17) : 0;
  const int32_t limit = s.cur + static_cast<int32_t>(span);
  const int32_t full_limit = s.cur + static_cast<int32_t>(full);
  const int32_t end = s.cur + static_cast<int32_t>(std::min(left, span + kTail));
  return WithShape(s, [&](auto table_bits, auto chain_prefix) {
    return ParseSpan<table_bits, chain_prefix>(s, items, limit, full_limit, end);
  });
}

}  // namespace pbo
