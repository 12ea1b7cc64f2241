// Decoding of whole groups with AVX2, for the entry decoder of the 64-bit
// build on CPUs that have it: the same moves as core/lzss_group_vector.h
// (every item one move from its source to its place, in order), with the
// items' words gathered by one byte shuffle, the checks read as one mask and
// the sources widened to 32 bits in one step. Compiled only into the
// decoder's AVX2 function, which runs only after UseAvx2.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/simd.h"

#if defined(__x86_64__)
#define PBO_HAVE_AVX2_MOVES 1
#include <immintrin.h>

// The decoder's AVX2 function, called only after UseAvx2.
#define PBO_TARGET_AVX2 __attribute__((target("avx2,popcnt")))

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

// Decodes a whole group (at ip, its flag byte first, not all literals):
// the items' words gathered by a shuffle of the 16 input bytes after the
// flag byte, the distances, lengths and output offsets of all eight
// computed together, then each item one move (16 bytes, or 24 when a
// reference of the group is longer than 16) from its source (the output
// for a reference, the input for a literal) to its place, in order, so that
// each move's excess is overwritten by the next item. Valid only while no
// reference copies bytes of its own output (distance below its length,
// including distance 0): such a group is left to the item decoder. Reads 16
// bytes after the flag byte and up to 24 past a literal; the input and the
// output must lie within 1 GiB of each other (a literal's source is a
// 32-bit offset from the output position). Not forced inline: its caller
// (of no particular instruction set) is inlined into the decoder's AVX2
// function, which inlines everything it calls.
// @return false, writing nothing, for a group left to the item decoder.
inline PBO_TARGET_AVX2 bool DecodeWholeGroup(unsigned flags, const GroupLayout& g,
                                             const LaneConstants& k, const uint8_t** ip_io,
                                             uint8_t** op_io) {
  const uint8_t* const ip = *ip_io;
  uint8_t* const op = *op_io;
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
  if (seen != 0 && _mm_movemask_epi8(overlap) != 0) return false;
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
  // Through memory: a lane is then one load, which the moves use as an
  // index, where taking it out of a register costs two or three steps.
  struct {
    __m256i source;
    __m128i place;
  } lanes = {source, place};
  asm("" : "+m"(lanes));
  const int32_t* const sources = reinterpret_cast<const int32_t*>(&lanes.source);
  const uint16_t* const places = reinterpret_cast<const uint16_t*>(&lanes.place);
  if (seen != 0) {  // a reference of 17 or 18 bytes: every item 24 bytes
    MoveItems<24>(op, sources, places);
  } else {
    MoveItems<16>(op, sources, places);
  }
  *ip_io = ip + 17 - __builtin_popcount(flags);
  *op_io = op + _mm_extract_epi16(end, 7);
  return true;
}

}  // namespace lzss_avx2
}  // namespace pbo

#else
#define PBO_HAVE_AVX2_MOVES 0
#endif
