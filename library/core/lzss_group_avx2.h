// Decoding of whole groups with AVX2, for the entry decoder of the 64-bit
// build on CPUs that have it: the same moves as core/lzss_group_vector.h
// (every item one move from its source to its place, in order), with the
// items' words gathered by one byte shuffle, the checks read as one mask,
// the sources widened to 32 bits in one step, and each group planned two
// groups before its items are moved. Compiled only into the decoder's AVX2
// function, which runs only after UseAvx2.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/simd.h"

#if defined(__x86_64__)
#define PBO_HAVE_AVX2_MOVES 1
#include <immintrin.h>

namespace pbo {
namespace lzss_avx2 {

// Where the items of a group lie, for each of the 256 flag bytes; 64 bytes,
// so that a flag byte finds its layout by a shift.
struct alignas(64) GroupLayout {
  // For the 16 input bytes after the flag byte: each reference's two bytes
  // into its 16-bit lane; a literal's lane zero (0x80 clears a byte).
  uint8_t shuffle[16];
  uint16_t literal[8];  // 0xFFFF in the lanes of literals
  uint16_t from[8];     // a literal's input offset from the flag byte; 0 for references
  uint16_t base[8];     // what an item's output adds to its length bits: 3, or 1 for a literal
};

struct GroupLayouts {
  GroupLayout of[256];
  GroupLayouts() {
    for (unsigned flags = 0; flags < 256; ++flags) {
      GroupLayout& g = of[flags];
      unsigned at = 1;  // input offset from the flag byte
      for (unsigned item = 0; item < 8; ++item) {
        const bool literal = (flags >> item) & 1;
        g.shuffle[2 * item] = literal ? 0x80 : static_cast<uint8_t>(at - 1);
        g.shuffle[2 * item + 1] = literal ? 0x80 : static_cast<uint8_t>(at);
        g.literal[item] = literal ? 0xFFFF : 0;
        g.from[item] = static_cast<uint16_t>(literal ? at : 0);
        g.base[item] = literal ? 1 : 3;
        at += literal ? 1 : 2;
      }
    }
  }
};

inline const GroupLayouts& Layouts() {
  static const GroupLayouts layouts;
  return layouts;
}

// The constants of the lane arithmetic, read from memory as operands: the
// compiler would otherwise build each one anew in every group.
struct alignas(16) LaneConstants {
  uint16_t low_byte[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  uint16_t high_nibble[8] = {0xF00, 0xF00, 0xF00, 0xF00, 0xF00, 0xF00, 0xF00, 0xF00};
  uint16_t low_nibble[8] = {0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF, 0xF};
  uint16_t sixteen[8] = {16, 16, 16, 16, 16, 16, 16, 16};
};

inline const LaneConstants* Constants() {
  static const LaneConstants constants;
  const LaneConstants* k = &constants;
  asm("" : "+r"(k));  // the values unknown to the compiler: loaded, not built
  return k;
}

PBO_ALWAYS_INLINE PBO_TARGET_AVX2 __m128i Load16(const void* p) {
  return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

// Moves each of the eight items of a group, in order: kBytes from the
// output position plus source[j] to the output position plus places[j];
// each move loads its source whole before it stores, so a reference nearer
// than a move (which overlaps its own place) copies no moved bytes.
template <int kBytes>
PBO_ALWAYS_INLINE PBO_TARGET_AVX2 void MoveItems(uint8_t* op, const int32_t* source,
                                                 const uint16_t* places) {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    const uint8_t* const src = op + source[j];
    uint8_t* const dst = op + places[j];
    const __m128i head = Load16(src);
    if (kBytes > 16) {
      uint64_t tail;
      std::memcpy(&tail, src + 16, 8);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), head);
      std::memcpy(dst + 16, &tail, 8);
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), head);
    }
  }
}

// Where each item of a group comes from and goes, as offsets from the
// group's output position; kept in memory, so that a move reads each of its
// two offsets as one load.
struct alignas(32) GroupPlan {
  int32_t source[8];
  uint16_t place[8];
};

// Plans the group at ip (its flag byte first), whose output starts at op:
// the items' words gathered by a shuffle of the 16 input bytes after the
// flag byte, and the distances, lengths and output offsets of all eight
// computed together. Each item is then one move (16 bytes, or 24 when a
// reference of the group is longer than 16) from its source (the output
// for a reference, the input for a literal) to its place, in order, so that
// each move's excess is overwritten by the next item. That is valid only
// while no reference copies bytes of its own output (distance below its
// length, including distance 0): such a group is left to the caller, and so
// is a group of eight literals. Reads the group's input only (its 16 bytes
// after the flag byte); the input and the output must lie within 1 GiB of
// each other (a literal's source is a 32-bit offset from op).
// @return the bytes of each move (16 or 24) with the plan and the group's
//         input and output ends; 0 for a group left to the caller.
PBO_ALWAYS_INLINE PBO_TARGET_AVX2 int PlanGroup(const GroupLayout* layouts, const LaneConstants& k,
                                                const uint8_t* ip, uint8_t* op, GroupPlan* plan,
                                                const uint8_t** ip_end, uint8_t** op_end) {
  const unsigned flags = *ip;
  if (flags == 0xFF) return 0;
  const GroupLayout& g = layouts[flags];
  const __m128i literal = Load16(g.literal);
  // Each reference's two bytes in its lane; a literal's lane zero.
  const __m128i words = _mm_shuffle_epi8(Load16(ip + 1), Load16(g.shuffle));
  // Distance: B1 and the high half of B2 above it.
  const __m128i distance =
      _mm_or_si128(_mm_and_si128(words, Load16(k.low_byte)),
                   _mm_and_si128(_mm_srli_epi16(words, 4), Load16(k.high_nibble)));
  // Output size: the low half of B2 plus 3; 1 for a literal.
  const __m128i size =
      _mm_add_epi16(_mm_and_si128(_mm_srli_epi16(words, 8), Load16(k.low_nibble)), Load16(g.base));
  // A reference nearer than its length copies its own output; one longer
  // than 16 bytes needs a second move.
  const __m128i overlap = _mm_andnot_si128(literal, _mm_cmpgt_epi16(size, distance));
  const __m128i longer = _mm_cmpgt_epi16(size, Load16(k.sixteen));
  const int seen = _mm_movemask_epi8(_mm_or_si128(overlap, longer));
  if (seen != 0 && _mm_movemask_epi8(overlap) != 0) return 0;
  // Output offset of each item: the sizes of the items before it.
  __m128i end = _mm_add_epi16(size, _mm_slli_si128(size, 2));
  end = _mm_add_epi16(end, _mm_slli_si128(end, 4));
  end = _mm_add_epi16(end, _mm_slli_si128(end, 8));
  const __m128i place = _mm_slli_si128(end, 2);
  // Source of each item, from the output position: back by the distance
  // from its place, or forward to the input (32-bit lanes).
  const __m128i from16 = _mm_or_si128(_mm_andnot_si128(literal, _mm_sub_epi16(place, distance)),
                                      Load16(g.from));
  const int32_t gap = static_cast<int32_t>(reinterpret_cast<intptr_t>(ip) -
                                           reinterpret_cast<intptr_t>(op));
  const __m256i source =
      _mm256_add_epi32(_mm256_cvtepi16_epi32(from16),
                       _mm256_and_si256(_mm256_set1_epi32(gap), _mm256_cvtepi16_epi32(literal)));
  _mm256_store_si256(reinterpret_cast<__m256i*>(plan->source), source);
  _mm_store_si128(reinterpret_cast<__m128i*>(plan->place), place);
  asm("" : "+m"(*plan));  // read back by the moves, not taken from the registers
  *ip_end = ip + 17 - __builtin_popcount(flags);
  *op_end = op + _mm_extract_epi16(end, 7);
  return seen != 0 ? 24 : 16;
}

// Decodes whole groups from *ip_io and *op_io while a group starts at or
// before ip_last and below op_last. Each group is planned two groups ahead
// of its moves (a plan never reads the output), so that the moves find
// their offsets long computed instead of waiting for the arithmetic of their
// own group. Stops at the first group it leaves to the caller (eight
// literals, or one PlanGroup leaves), the pointers at its start. Reads up to
// 24 bytes past a group's input and writes up to 24 past its output; the
// input and the output within 1 GiB of each other.
inline PBO_TARGET_AVX2 void DecodeWholeGroups(const GroupLayout* layouts, const LaneConstants& k,
                                              const uint8_t** ip_io, const uint8_t* ip_last,
                                              uint8_t** op_io, uint8_t* op_last) {
  // A group planned: where it starts, its plan, the bytes of its moves (0:
  // not planned, the run ends at it) and where it ends.
  struct Pending {
    const uint8_t* ip;
    uint8_t* op;
    GroupPlan* plan;
    int bytes;
    const uint8_t* end_ip;
    uint8_t* end_op;
  };
  // Three plans in turn: the group moved now (a), the next (b), the one
  // after it (c), planned while a is moved.
  GroupPlan plans[3];
  Pending a = {*ip_io, *op_io, &plans[0], 0, nullptr, nullptr};
  a.bytes = PlanGroup(layouts, k, a.ip, a.op, a.plan, &a.end_ip, &a.end_op);
  Pending b = {a.end_ip, a.end_op, &plans[1], 0, nullptr, nullptr};
  if (a.bytes != 0 && b.ip <= ip_last && b.op < op_last) {
    b.bytes = PlanGroup(layouts, k, b.ip, b.op, b.plan, &b.end_ip, &b.end_op);
  }
  GroupPlan* spare = &plans[2];
  while (a.bytes != 0) {
    Pending c = {b.end_ip, b.end_op, spare, 0, nullptr, nullptr};
    if (b.bytes != 0 && c.ip <= ip_last && c.op < op_last) {
      c.bytes = PlanGroup(layouts, k, c.ip, c.op, c.plan, &c.end_ip, &c.end_op);
    }
    if (a.bytes == 24) {
      MoveItems<24>(a.op, a.plan->source, a.plan->place);
    } else {
      MoveItems<16>(a.op, a.plan->source, a.plan->place);
    }
    spare = a.plan;
    a = b;
    b = c;
  }
  *ip_io = a.ip;
  *op_io = a.op;
}

}  // namespace lzss_avx2
}  // namespace pbo

#else
#define PBO_HAVE_AVX2_MOVES 0
#endif
