#include "core/lzss_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

#include "core/checksum.h"
#include "core/le.h"
#include "core/lzss_group_avx2.h"
#include "core/lzss_group_vector.h"

namespace pbo {

namespace {

constexpr size_t kMaxGroupInput = 17;    // flag byte + 8 references
constexpr size_t kMaxGroupOutput = 144;  // 8 references of 18 bytes
// Output kept before the next byte: a reference reaches back 4095 bytes.
// Before the entry's start it holds spaces, which such a reference yields.
constexpr size_t kHistory = 4096;
// Word copies write up to this far past an item's end (24 bytes from the
// item's start, at least 1 byte of it its own).
constexpr size_t kSlack = 32;
// Input the whole-group decoder wants buffered: a whole group, and what a
// literal's word copy reads past the last item.
constexpr size_t kFastInput = kMaxGroupInput + 24;
constexpr int kProgressStep = 1000;

using Word = uintptr_t;  // the widest load the target does in one step
constexpr size_t kWord = sizeof(Word);

inline Word LoadWord(const uint8_t* p) {
  Word v;
  std::memcpy(&v, p, kWord);
  return v;
}

inline void StoreWord(uint8_t* p, Word v) { std::memcpy(p, &v, kWord); }

// Tracks (done_before + produced) modulo 1000 so that the test of the
// progress rule costs no division.
class ProgressClock {
 public:
  ProgressClock(DecodeProgress* progress, int64_t done_before)
      : progress_(progress), done_before_(done_before) {
    const int64_t r = done_before % kProgressStep;
    remainder_ = static_cast<int>(r < 0 ? r + kProgressStep : r);
  }

  // Bytes from the count to its next multiple of 1000 (1 to 1000).
  size_t ToNextPoint() const { return static_cast<size_t>(kProgressStep - remainder_); }

  // Called at a group end with the output since the last call: one group's
  // (1 to 144 bytes), or several groups' that end at the first group end at
  // or past ToNextPoint() or before it. So the count passes at most one
  // multiple of 1000 and lands on one only by reaching it.
  void Advance(size_t output, size_t produced) {
    remainder_ += static_cast<int>(output);
    if (remainder_ < kProgressStep) return;
    remainder_ -= kProgressStep;
    if (remainder_ == 0 && progress_ != nullptr)
      progress_->OnProgressPoint(done_before_ + static_cast<int64_t>(produced));
  }

 private:
  DecodeProgress* progress_;
  int64_t done_before_;
  int remainder_;
};

// The output: kHistory bytes of history, then the piece being filled, then
// the slack of word copies. A reference copies from the
// history or the piece; the sink receives the piece when it is full.
class Window {
 public:
  // `piece` (> 0): the most bytes handed to the sink at once.
  explicit Window(size_t piece)
      : buf_(new uint8_t[kHistory + piece + kSlack]), piece_(piece) {
    std::memset(buf_.get(), ' ', kHistory);
  }

  uint8_t* start() { return buf_.get() + kHistory; }
  // A group may start below this: it ends within the piece.
  uint8_t* full() { return start() + piece_ - kMaxGroupOutput; }

  // Hands [start, op) to the sink, adds it to the checksum, and keeps the
  // last kHistory bytes as history. @return the new output position.
  uint8_t* Flush(uint8_t* op, DecodeSink& sink, uint32_t* sum, Simd simd) {
    const size_t n = static_cast<size_t>(op - start());
    if (n == 0) return op;
    *sum = EntryChecksum(start(), n, *sum, simd);
    sink.Take(start(), n);
    std::memmove(buf_.get(), op - kHistory, kHistory);
    return start();
  }

 private:
  std::unique_ptr<uint8_t[]> buf_;
  size_t piece_;
};

// Appends a back reference of `length` from `distance` back, whose source
// overlaps its own output: it repeats the last `distance` bytes. From 8 on,
// in 8-byte words in order (each word's source lies before its target); a
// run of one byte is a fill, in machine words of that byte (no call for so
// few bytes). Writes up to 7 bytes past the reference.
inline void CopyNear(uint8_t* op, size_t distance, size_t length) {
  const uint8_t* const src = op - distance;
  if (distance >= 8) {
    for (size_t k = 0; k < length; k += 8) std::memcpy(op + k, src + k, 8);
  } else if (distance == 1) {
    const Word fill = src[0] * (~Word{0} / 0xFF);  // the byte in every byte
    for (size_t k = 0; k < length; k += kWord) StoreWord(op + k, fill);
  } else {
    for (size_t j = 0; j < length; ++j) op[j] = src[j];
  }
}

// Appends a back reference whose two bytes are at ip; reads 2 bytes of
// input and writes up to 3 words past its output's start. A reference
// nearer than a word, whose source overlaps its output, and one longer than
// two words take branches, which are rare in most data and regular in runs.
// Word by word in order, a source word always lies wholly before its
// target, so overlapping references come out right.
// @return false on a distance of 0 (nothing written then).
inline bool CopyReference(const uint8_t* ip, uint8_t** op_io) {
  uint8_t* const op = *op_io;
  const unsigned v = ip[0] | unsigned{ip[1]} << 8;
  const unsigned distance = (v & 0xFF) | ((v >> 4) & 0xF00);
  const unsigned length = ((v >> 8) & 0x0F) + 3;
  // Nearer than a word: the distance bits above the word's size are 0.
  constexpr unsigned kNear = 0xF000 | (0xFF & ~(kWord - 1));
  if (__builtin_expect((v & kNear) == 0, 0)) {
    if (distance == 0) return false;
    CopyNear(op, distance, length);
  } else {
    const uint8_t* const src = op - distance;
    StoreWord(op, LoadWord(src));
    StoreWord(op + kWord, LoadWord(src + kWord));
    if (__builtin_expect(length > 2 * kWord, 0)) {
      for (unsigned k = 2 * kWord; k < length; k += kWord) StoreWord(op + k, LoadWord(src + k));
    }
  }
  *op_io = op + length;
  return true;
}

// Decodes four items whose kinds are known when compiling (bit j of kKinds
// set: item j is a literal), so that a literal is a byte moved.
template <unsigned kKinds>
inline bool DecodeFour(const uint8_t** ip_io, uint8_t** op_io) {
  const uint8_t* ip = *ip_io;
  uint8_t* op = *op_io;
  bool ok = true;
#pragma GCC unroll 4
  for (unsigned item = 0; item < 4 && ok; ++item) {
    if ((kKinds >> item) & 1) {
      *op++ = *ip++;
    } else {
      ok = CopyReference(ip, &op);
      ip += 2;
    }
  }
  *ip_io = ip;
  *op_io = op;
  return ok;
}

// Decodes four items of the kinds in the low 4 bits of `kinds`: one jump
// through a table of the 16 patterns, instead of a selection in every item.
inline bool DecodeFourOf(unsigned kinds, const uint8_t** ip_io, uint8_t** op_io) {
  switch (kinds & 15) {
    case 0: return DecodeFour<0>(ip_io, op_io);
    case 1: return DecodeFour<1>(ip_io, op_io);
    case 2: return DecodeFour<2>(ip_io, op_io);
    case 3: return DecodeFour<3>(ip_io, op_io);
    case 4: return DecodeFour<4>(ip_io, op_io);
    case 5: return DecodeFour<5>(ip_io, op_io);
    case 6: return DecodeFour<6>(ip_io, op_io);
    case 7: return DecodeFour<7>(ip_io, op_io);
    case 8: return DecodeFour<8>(ip_io, op_io);
    case 9: return DecodeFour<9>(ip_io, op_io);
    case 10: return DecodeFour<10>(ip_io, op_io);
    case 11: return DecodeFour<11>(ip_io, op_io);
    case 12: return DecodeFour<12>(ip_io, op_io);
    case 13: return DecodeFour<13>(ip_io, op_io);
    case 14: return DecodeFour<14>(ip_io, op_io);
    default: return DecodeFour<15>(ip_io, op_io);
  }
}

// The two ways of decoding whole groups. Plain: general-purpose registers
// only, what any i686 runs; items four at a time through a jump on their
// kinds, a literal a byte moved. Vector (SSE2): the places of all eight
// items of a group computed at once and each item moved with no branch on
// its kind (core/lzss_group_vector.h); a group with a reference that
// repeats its own output goes item by item (DecodeItems below).
// Wide (AVX2, 64-bit build): the vector moves, with the places worked out
// in fewer steps and two groups ahead of the moves (core/lzss_group_avx2.h);
// the same item decoder.
struct PlainMoves {};
struct VectorMoves {};
struct WideMoves {};

// Decodes the eight items of a group (not all literals) with 16-byte moves,
// one item at a time (the groups the whole-group decoder leaves):
// every item a copy of 24 bytes, from the input (a literal, of which 1 byte
// counts) or from the output (a reference), the source and the advance
// chosen by selects, since the kind of an item is unpredictable. A
// reference nearer than 16 bytes, whose source overlaps its output, is
// copied in 8-byte words or bytes, in order.
// @return false on a reference with distance 0.
PBO_ALWAYS_INLINE bool DecodeItems(VectorMoves, unsigned flags, const uint8_t** ip_io, uint8_t** op_io) {
  const uint8_t* ip = *ip_io;
  uint8_t* op = *op_io;
#pragma GCC unroll 8
  for (unsigned item = 0; item < 8; ++item) {
    const unsigned literal = (flags >> item) & 1;
    const unsigned b2 = ip[1];
    const unsigned distance = ip[0] | (b2 & 0xF0) << 4;
    const unsigned length = (b2 & 0x0F) + 3;
    if (__builtin_expect((distance | (literal << 12)) < 16, 0)) {
      if (distance == 0) return false;
      CopyNear(op, distance, length);
      op += length;
      ip += 2;
      continue;
    }
    // Selected by a mask, not a branch: the kind is a coin toss.
    const uintptr_t pick = uintptr_t{0} - literal;  // all ones for a literal
    const uintptr_t from = reinterpret_cast<uintptr_t>(op - distance);
    const uint8_t* const src =
        reinterpret_cast<const uint8_t*>(from ^ ((from ^ reinterpret_cast<uintptr_t>(ip)) & pick));
    std::memcpy(op, src, 16);
    std::memcpy(op + 16, src + 16, 8);
    op += length - ((length - 1) & pick);
    ip += 2 - literal;
  }
  *ip_io = ip;
  *op_io = op;
  return true;
}

PBO_ALWAYS_INLINE bool DecodeItems(PlainMoves, unsigned flags, const uint8_t** ip_io, uint8_t** op_io) {
  return DecodeFourOf(flags, ip_io, op_io) && DecodeFourOf(flags >> 4, ip_io, op_io);
}

PBO_ALWAYS_INLINE bool DecodeItems(WideMoves, unsigned flags, const uint8_t** ip_io, uint8_t** op_io) {
  return DecodeItems(VectorMoves(), flags, ip_io, op_io);
}

// Decodes the eight items of one group at *ip_io to *op_io; reads up to 24
// bytes past the group's input and writes up to kSlack past its output.
// @return false on a reference with distance 0 (the pointers are then
//         somewhere inside the group).
// `layouts` is the table of group layouts for the vector or wide moves
// (unused by the plain ones), used where kWhole (groups may be decoded
// whole); `constants`: the wide moves' lane constants (null for the others).
template <class Moves, bool kWhole>
inline bool DecodeGroup(const void* layouts, const void* constants, const uint8_t** ip_io,
                        uint8_t** op_io) {
  (void)layouts;
  (void)constants;  // not every build has every kind of moves
  const unsigned flags = **ip_io;
  if (flags == 0xFF) {  // eight literals
    StoreWord(*op_io, LoadWord(*ip_io + 1));
    if (kWord == 4) StoreWord(*op_io + 4, LoadWord(*ip_io + 5));
    *ip_io += 9;
    *op_io += 8;
    return true;
  }
#if PBO_HAVE_VECTOR_MOVES
  if (std::is_same<Moves, VectorMoves>::value && kWhole &&
      lzss_vector::DecodeWholeGroup(
          static_cast<const lzss_vector::GroupLayout*>(layouts)[flags], ip_io, op_io)) {
    return true;
  }
#endif
  ++*ip_io;
  return DecodeItems(Moves(), flags, ip_io, op_io);
}

// Decodes whole groups without per-item checks while the input holds a
// group and its over-read, no group can reach the original size and the
// piece has room. A group with a reference of distance 0 is left unread,
// the reader at its flag byte, for the checked decoder to meet and report.
// @return the new output position.
template <class Moves>
inline uint8_t* DecodeGroups(ByteReader& in, Window& window, uint8_t* op, uint32_t target,
                             uint32_t* pos_io, ProgressClock* clock_io) {
  uint32_t pos = *pos_io;
  // The clock's count kept in registers through the loop: the output's
  // byte stores could otherwise change it, as far as the compiler knows,
  // and it would go through memory at every group.
  ProgressClock clock = *clock_io;
  const void* layouts = nullptr;
#if PBO_HAVE_VECTOR_MOVES
  if (std::is_same<Moves, VectorMoves>::value) layouts = lzss_vector::Layouts().of;
#endif
#if PBO_HAVE_AVX2_MOVES
  if (std::is_same<Moves, WideMoves>::value) layouts = lzss_avx2::Layouts().of;
  const void* const constants =
      std::is_same<Moves, WideMoves>::value ? lzss_avx2::Constants() : nullptr;
#else
  const void* const constants = nullptr;
#endif
  while (target - pos > kMaxGroupOutput && op < window.full()) {
    const size_t avail = in.Ensure(kFastInput);
    if (avail < kFastInput) break;
    const uint8_t* ip = in.data();
    const uint8_t* const ip_last = ip + avail - kFastInput;  // last safe group start
    // Groups fit while they start below the piece's end and far enough
    // from the original size: one output limit for both. The count
    // follows from the output position.
    uint8_t* const op_first = op;
    const uint32_t pos_first = pos;
    uint8_t* op_last = window.full();
    const size_t to_target = target - pos - kMaxGroupOutput;  // > 0 here
    if (static_cast<size_t>(op_last - op) > to_target) op_last = op + to_target;
    // The batch also ends at the first group end at or past the next
    // progress point, so that the clock is told once per batch, not per group.
    const size_t to_point = clock.ToNextPoint();
    if (static_cast<size_t>(op_last - op) > to_point) op_last = op + to_point;
    // Whole groups need the input within 1 GiB of the output throughout.
    bool whole = layouts != nullptr;
    if (sizeof(intptr_t) > 4) {
      const intptr_t low = reinterpret_cast<intptr_t>(ip) -
                           reinterpret_cast<intptr_t>(op_last + kMaxGroupOutput);
      const intptr_t high = reinterpret_cast<intptr_t>(ip_last + kFastInput) -
                            reinterpret_cast<intptr_t>(op);
      const intptr_t limit = intptr_t{1} << 30;
      if (low < -limit || high > limit) whole = false;
    }
    bool fault = false;
    // One loop for each answer, so that no group asks.
    auto batch = [&](auto whole_groups) {
      while (ip <= ip_last && op < op_last) {
#if PBO_HAVE_AVX2_MOVES
        // The wide moves decode runs of whole groups; the groups they
        // leave (eight literals, or one for the item decoder) come here.
        if (std::is_same<Moves, WideMoves>::value && decltype(whole_groups)::value) {
          lzss_avx2::DecodeWholeGroups(static_cast<const lzss_avx2::GroupLayout*>(layouts),
                                       *static_cast<const lzss_avx2::LaneConstants*>(constants),
                                       &ip, ip_last, &op, op_last);
          if (ip > ip_last || op >= op_last) break;
        }
#endif
        const uint8_t* const group_in = ip;
        uint8_t* const group_out = op;
        if (!DecodeGroup<Moves, decltype(whole_groups)::value>(layouts, constants, &ip, &op)) {
          ip = group_in;
          op = group_out;
          fault = true;
          break;
        }
      }
    };
    if (whole) {
      batch(std::true_type());
    } else {
      batch(std::false_type());
    }
    pos = pos_first + static_cast<uint32_t>(op - op_first);
    clock.Advance(static_cast<size_t>(op - op_first), pos);
    in.Advance(static_cast<size_t>(ip - in.data()));
    if (fault) break;
  }
  *pos_io = pos;
  *clock_io = clock;
  return op;
}

// The entry points of the group decoding, one per instruction set; each
// inlines everything it calls, so that the helpers take its instruction set.
__attribute__((noinline, flatten)) uint8_t* DecodeGroupsPlain(
    ByteReader& in, Window& window, uint8_t* op, uint32_t target, uint32_t* pos_io,
    ProgressClock& clock) {
  return DecodeGroups<PlainMoves>(in, window, op, target, pos_io, &clock);
}

#if PBO_HAVE_VECTOR_MOVES
__attribute__((noinline, flatten)) PBO_TARGET_SSE2 uint8_t* DecodeGroupsVector(
    ByteReader& in, Window& window, uint8_t* op, uint32_t target, uint32_t* pos_io,
    ProgressClock& clock) {
  return DecodeGroups<VectorMoves>(in, window, op, target, pos_io, &clock);
}
#endif

#if PBO_HAVE_AVX2_MOVES
__attribute__((noinline, flatten)) PBO_TARGET_AVX2 uint8_t* DecodeGroupsWide(
    ByteReader& in, Window& window, uint8_t* op, uint32_t target, uint32_t* pos_io,
    ProgressClock& clock) {
  return DecodeGroups<WideMoves>(in, window, op, target, pos_io, &clock);
}
#endif

}  // namespace

const char* DescribeDecodeStatus(DecodeStatus s) {
  switch (s) {
    case DecodeStatus::kOk:
      return "decoded";
    case DecodeStatus::kTruncatedData:
      return "compressed data ends before the end of the file";
    case DecodeStatus::kTruncatedChecksum:
      return "compressed data ends inside the checksum";
    case DecodeStatus::kZeroDistance:
      return "corrupt compressed data: back reference with distance 0";
    case DecodeStatus::kPastOriginalSize:
      return "corrupt compressed data: back reference runs past the end of the file";
  }
  return "unknown decoder status";
}

DecodeResult DecodeEntryTo(ByteReader& in, int32_t original_size, DecodeSink& sink,
                           DecodeProgress* progress, int64_t done_before, Simd simd) {
  DecodeResult result;
  // An empty file has no entry data at all: no group and no checksum.
  if (original_size <= 0) return result;
  const uint32_t target = static_cast<uint32_t>(original_size);
  // A small entry gets a piece of its own size (rounded up to 4 KiB, which
  // leaves room for a group).
  Window window(std::min<size_t>(kDecodePiece, (target + 4095u) & ~size_t{4095}));
  ProgressClock clock(progress, done_before);
  uint8_t* op = window.start();
  uint32_t pos = 0;
  uint32_t sum = 0;
  const bool vector = UseSse2(simd);
  const bool wide = UseAvx2(simd);
  (void)vector;
  (void)wide;

  while (pos < target) {
#if PBO_HAVE_AVX2_MOVES
    op = wide     ? DecodeGroupsWide(in, window, op, target, &pos, clock)
         : vector ? DecodeGroupsVector(in, window, op, target, &pos, clock)
                  : DecodeGroupsPlain(in, window, op, target, &pos, clock);
#elif PBO_HAVE_VECTOR_MOVES
    op = vector ? DecodeGroupsVector(in, window, op, target, &pos, clock)
                : DecodeGroupsPlain(in, window, op, target, &pos, clock);
#else
    op = DecodeGroupsPlain(in, window, op, target, &pos, clock);
#endif
    if (op >= window.full()) {
      op = window.Flush(op, sink, &sum, simd);
      continue;
    }
    // One group with every item checked: near the original size, at the
    // end of the input, or at a bad reference.
    uint8_t flags;
    if (!in.ReadByte(&flags)) {
      result.status = DecodeStatus::kTruncatedData;
      break;
    }
    const uint32_t group_pos = pos;
    for (int bit = 0; bit < 8 && pos < target; ++bit) {
      if (flags & (1u << bit)) {
        if (!in.ReadByte(op)) {
          result.status = DecodeStatus::kTruncatedData;
          break;
        }
        ++op;
        ++pos;
        continue;
      }
      uint8_t ref[2];
      if (in.Read(ref, 2) != 2) {
        result.status = DecodeStatus::kTruncatedData;
        break;
      }
      const size_t distance = ref[0] | (size_t{ref[1]} & 0xF0) << 4;
      const size_t length = (ref[1] & 0x0F) + 3;
      if (distance == 0) {
        result.status = DecodeStatus::kZeroDistance;
        break;
      }
      if (length > target - pos) {
        result.status = DecodeStatus::kPastOriginalSize;
        break;
      }
      // The history holds 4096 bytes before `op`, so the source is inside
      // the window; copied byte by byte, as it may overlap its output.
      const uint8_t* const src = op - distance;
      for (size_t j = 0; j < length; ++j) op[j] = src[j];
      op += length;
      pos += static_cast<uint32_t>(length);
    }
    if (result.status != DecodeStatus::kOk) break;
    clock.Advance(pos - group_pos, pos);
  }

  window.Flush(op, sink, &sum, simd);
  result.produced = pos;
  result.computed_checksum = sum;
  if (result.status == DecodeStatus::kOk) {
    uint8_t stored[4];
    if (in.Read(stored, 4) != 4) {
      result.status = DecodeStatus::kTruncatedChecksum;
    } else {
      result.stored_checksum = LoadLE32(stored);
    }
  }
  return result;
}

namespace {

class VectorSink : public DecodeSink {
 public:
  explicit VectorSink(std::vector<uint8_t>* out) : out_(out) {}
  void Take(const uint8_t* data, size_t n) override { out_->insert(out_->end(), data, data + n); }

 private:
  std::vector<uint8_t>* out_;
};

}  // namespace

DecodeResult DecodeEntry(ByteReader& in, int32_t original_size, std::vector<uint8_t>* out,
                         DecodeProgress* progress, int64_t done_before, Simd simd) {
  out->clear();
  VectorSink sink(out);
  return DecodeEntryTo(in, original_size, sink, progress, done_before, simd);
}

}  // namespace pbo
