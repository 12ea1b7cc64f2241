// Decoding of whole groups with vector moves, for the entry decoder: the
// places of all eight items of a group worked out at once, then each item
// moved without a branch on its kind. Written with the compiler's vector
// extensions, so that it takes the instruction set of the function it is
// inlined into (the decoder's SSE2 function); x86 only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/simd.h"

#if defined(__i386__) || defined(__x86_64__)
#define PBO_HAVE_VECTOR_MOVES 1

namespace pbo {
namespace lzss_vector {

// Vectors of the group decoder, written with the compiler's vector
// extensions so that the code takes the instruction set of the function
// it is inlined into (SSE2 there), not one of its own. No function takes or
// returns one by value (that would need SSE2 in a plain function's calling
// convention); casts between them reinterpret the 16 bytes.
typedef uint16_t U16x8 __attribute__((vector_size(16)));
typedef int16_t I16x8 __attribute__((vector_size(16)));
typedef int32_t I32x4 __attribute__((vector_size(16)));

// Where the items of a group lie, for each of the 256 flag bytes.
struct GroupLayout {
  U16x8 literal;  // 0xFFFF in the lanes of literals
  U16x8 from;     // a literal's input offset from the flag byte; 0 for references
  uint8_t at[8];  // each item's input offset from the flag byte
  uint32_t size;  // the flag byte and the items' input
};

struct GroupLayouts {
  GroupLayout of[256];
  GroupLayouts() {
    for (unsigned flags = 0; flags < 256; ++flags) {
      GroupLayout& g = of[flags];
      unsigned at = 1;
      for (unsigned item = 0; item < 8; ++item) {
        const bool literal = (flags >> item) & 1;
        g.literal[item] = literal ? 0xFFFF : 0;
        g.from[item] = static_cast<uint16_t>(literal ? at : 0);
        g.at[item] = static_cast<uint8_t>(at);
        at += literal ? 1 : 2;
      }
      g.size = at;
    }
  }
};

inline const GroupLayouts& Layouts() {
  static const GroupLayouts layouts;
  return layouts;
}

// Moves each of the eight items of a group, in order: kBytes from the
// output position plus source[j] to the output position plus places[j].
template <int kBytes>
PBO_ALWAYS_INLINE void MoveItems(uint8_t* op, const int32_t* source, const uint16_t* places) {
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    const uint8_t* const src = reinterpret_cast<const uint8_t*>(
        reinterpret_cast<uintptr_t>(op) + static_cast<uintptr_t>(static_cast<intptr_t>(source[j])));
    uint8_t* const dst = op + places[j];
    // A reference nearer than a move overlaps its own place: each move
    // loads its source whole before it stores (never a copy between
    // overlapping ranges).
    U16x8 head;
    std::memcpy(&head, src, 16);
    std::memcpy(dst, &head, 16);
    if (kBytes > 16) {
      uint64_t tail;
      std::memcpy(&tail, src + 16, 8);
      std::memcpy(dst + 16, &tail, 8);
    }
  }
}

// Decodes a whole group (at ip, its flag byte first, not all literals)
// with every item's place worked out at once: the items' 2-byte words
// gathered into one vector, the distances, lengths and output offsets of
// all eight computed together, and then each item one move (16 bytes, or
// 24 when a reference of the group is longer than 16) from its source (the
// output for a reference, the input for a literal) to its place, in order,
// so that each move's excess is overwritten by the next item. Valid only
// while no reference copies bytes of its own output (distance below its
// length, including distance 0): such a group is left to the item decoder.
// A literal's source is addressed from the output position by a 32-bit
// offset, so the input and the output must lie within 1 GiB of each other
// (the caller's test; always true on a 32-bit target, where addresses wrap).
// @return false, writing nothing, for a group left to the item decoder.
PBO_ALWAYS_INLINE bool DecodeWholeGroup(const GroupLayout& g, const uint8_t** ip_io,
                                        uint8_t** op_io) {
  const uint8_t* const ip = *ip_io;
  uint8_t* const op = *op_io;
  const intptr_t gap = reinterpret_cast<intptr_t>(ip) - reinterpret_cast<intptr_t>(op);
  // The items' 2-byte words, each put into its lane (pinsrw).
  U16x8 words = {0, 0, 0, 0, 0, 0, 0, 0};
#pragma GCC unroll 8
  for (int j = 0; j < 8; ++j) {
    uint16_t w;
    std::memcpy(&w, ip + g.at[j], 2);
    words[j] = w;
  }
  const U16x8 distance = (words & 0xFF) | ((words >> 4) & 0x0F00);
  const U16x8 length = (((words >> 8) & 0x0F) + 3) & ~g.literal;  // 0 for a literal
  const U16x8 size = length | (g.literal & 1);
  // A reference nearer than its length copies its own output (all bits of
  // its lane); one longer than 16 bytes needs a second move (bit 0).
  const I16x8 overlap = (I16x8)(distance) < (I16x8)(length);
  const I16x8 longer = ((I16x8)(length) > 16) & 1;
  I32x4 any = (I32x4)(overlap | longer);
  any |= __builtin_shufflevector(any, any, 2, 3, 0, 1);
  any |= __builtin_shufflevector(any, any, 1, 0, 3, 2);
  const uint32_t seen = static_cast<uint32_t>(any[0]);
  if ((seen & 0x80008000u) != 0) return false;
  // Output offset of each item: the sizes of the items before it.
  // (Lanes shifted up by 1, 2 and 4, zeros shifted in: pslldq.)
  const U16x8 zero = {0, 0, 0, 0, 0, 0, 0, 0};
  U16x8 end = size + __builtin_shufflevector(zero, size, 0, 8, 9, 10, 11, 12, 13, 14);
  end += __builtin_shufflevector(zero, end, 0, 0, 8, 9, 10, 11, 12, 13);
  end += __builtin_shufflevector(zero, end, 0, 0, 0, 0, 8, 9, 10, 11);
  const U16x8 place = __builtin_shufflevector(zero, end, 0, 8, 9, 10, 11, 12, 13, 14);
  // Source of each item, from the output position: back by the distance
  // from its place, or forward to the input. Lanes widened to 32 bits by
  // doubling them and shifting back with the sign.
  const U16x8 from16 = ((place - distance) & ~g.literal) | g.from;
  // Each lane beside itself (punpcklwd, punpckhwd).
  const U16x8 from_low = __builtin_shufflevector(from16, from16, 0, 8, 1, 9, 2, 10, 3, 11);
  const U16x8 from_high = __builtin_shufflevector(from16, from16, 4, 12, 5, 13, 6, 14, 7, 15);
  const I32x4 low = (I32x4)(from_low) >> 16;
  const I32x4 high = (I32x4)(from_high) >> 16;
  const U16x8 lit = g.literal;
  const U16x8 lit_low16 = __builtin_shufflevector(lit, lit, 0, 8, 1, 9, 2, 10, 3, 11);
  const U16x8 lit_high16 = __builtin_shufflevector(lit, lit, 4, 12, 5, 13, 6, 14, 7, 15);
  const int32_t gap32 = static_cast<int32_t>(gap);
  const I32x4 gap4 = {gap32, gap32, gap32, gap32};
  const I32x4 source_low = low + (gap4 & (I32x4)(lit_low16));
  const I32x4 source_high = high + (gap4 & (I32x4)(lit_high16));
  // Through memory: a lane is then one load, which the moves below use as
  // an index, where taking it out of a register costs two or three steps.
  struct {
    I32x4 source[2];
    U16x8 place;
  } lanes = {{source_low, source_high}, place};
  asm("" : "+m"(lanes));
  const int32_t* const source = reinterpret_cast<const int32_t*>(lanes.source);
  const uint16_t* const places = reinterpret_cast<const uint16_t*>(&lanes.place);
  if (seen != 0) {  // a reference of 17 or 18 bytes: every item 24 bytes
    MoveItems<24>(op, source, places);
  } else {
    MoveItems<16>(op, source, places);
  }
  *ip_io = ip + g.size;
  *op_io = op + end[7];
  return true;
}

}  // namespace lzss_vector
}  // namespace pbo

#else
#define PBO_HAVE_VECTOR_MOVES 0
#endif
