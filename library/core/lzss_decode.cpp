#include "core/lzss_decode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/checksum.h"
#include "core/le.h"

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

// Tracks (done_before + produced) modulo 1000 so that the per-group test of
// the progress rule costs no division.
class ProgressClock {
 public:
  ProgressClock(DecodeProgress* progress, int64_t done_before)
      : progress_(progress), done_before_(done_before) {
    const int64_t r = done_before % kProgressStep;
    remainder_ = static_cast<int>(r < 0 ? r + kProgressStep : r);
  }

  // Called at each group end with the group's output count.
  void GroupEnd(size_t group_output, size_t produced) {
    remainder_ += static_cast<int>(group_output);
    while (remainder_ >= kProgressStep) remainder_ -= kProgressStep;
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
  uint8_t* Flush(uint8_t* op, DecodeSink& sink, uint32_t* sum) {
    const size_t n = static_cast<size_t>(op - start());
    if (n == 0) return op;
    *sum = EntryChecksum(start(), n, *sum);
    sink.Take(start(), n);
    std::memmove(buf_.get(), op - kHistory, kHistory);
    return start();
  }

 private:
  std::unique_ptr<uint8_t[]> buf_;
  size_t piece_;
};

// Appends a back reference of `length` from `distance` (< kWord) back:
// its source overlaps its own output, so it repeats the last `distance`
// bytes. A run of one byte is a fill.
inline void CopyNear(uint8_t* op, size_t distance, size_t length) {
  const uint8_t* const src = op - distance;
  if (distance == 1) {
    std::memset(op, src[0], length);
  } else {
    for (size_t j = 0; j < length; ++j) op[j] = src[j];
  }
}

// Decodes the eight items of one group at *ip_io to *op_io; reads up to 24
// bytes past the group's input and writes up to kSlack past its output.
// An item is a word copy from the input (a literal, of which 1 byte counts)
// or from the output (a reference), chosen without a branch; a reference
// nearer than a word, whose source overlaps its output, and one longer than
// two words take branches, which are rare in most data and regular in runs.
// Word by word in order, a source word always lies wholly before its
// target, so overlapping references come out right.
// @return false on a reference with distance 0 (the pointers are then
//         somewhere inside the group).
inline bool DecodeGroup(const uint8_t** ip_io, uint8_t** op_io) {
  const uint8_t* ip = *ip_io;
  uint8_t* op = *op_io;
  const unsigned flags = *ip++;
  if (flags == 0xFF) {  // eight literals
    StoreWord(op, LoadWord(ip));
    if (kWord == 4) StoreWord(op + 4, LoadWord(ip + 4));
    *ip_io = ip + 8;
    *op_io = op + 8;
    return true;
  }
  unsigned bits = flags;
#pragma GCC unroll 8
  for (int item = 0; item < 8; ++item) {
    const unsigned literal = bits & 1;
    bits >>= 1;
    const unsigned b2 = ip[1];
    const unsigned distance = ip[0] | (b2 & 0xF0) << 4;
    if (__builtin_expect((distance | literal << 12) < kWord, 0)) {
      if (distance == 0) return false;
      const unsigned length = (b2 & 0x0F) + 3;
      CopyNear(op, distance, length);
      op += length;
      ip += 2;
      continue;
    }
    // Chosen by masks, not branches: the kind of item is unpredictable.
    const uintptr_t pick = uintptr_t{0} - literal;  // all ones for a literal
    const uint8_t* const src = reinterpret_cast<const uint8_t*>(
        (reinterpret_cast<uintptr_t>(ip) & pick) |
        (reinterpret_cast<uintptr_t>(op - distance) & ~pick));
    const unsigned length = (((b2 & 0x0F) + 2) & ~static_cast<unsigned>(pick)) + 1;
    StoreWord(op, LoadWord(src));
    StoreWord(op + kWord, LoadWord(src + kWord));
    if (__builtin_expect(length > 2 * kWord, 0)) {
      for (unsigned k = 2 * kWord; k < length; k += kWord) StoreWord(op + k, LoadWord(src + k));
    }
    op += length;
    ip += 2 - literal;
  }
  *ip_io = ip;
  *op_io = op;
  return true;
}

// Decodes whole groups without per-item checks while the input holds a
// group and its over-read, no group can reach the original size and the
// piece has room. A group with a reference of distance 0 is left unread,
// the reader at its flag byte, for the checked decoder to meet and report.
// @return the new output position.
uint8_t* DecodeGroups(ByteReader& in, Window& window, uint8_t* op, uint32_t target,
                      uint32_t* pos_io, ProgressClock& clock) {
  uint32_t pos = *pos_io;
  while (target - pos > kMaxGroupOutput && op < window.full()) {
    const size_t avail = in.Ensure(kFastInput);
    if (avail < kFastInput) break;
    const uint8_t* ip = in.data();
    const uint8_t* const ip_last = ip + avail - kFastInput;  // last safe group start
    // Groups fit while below the piece's end and far enough from the
    // original size; the output position follows from the count.
    uint8_t* const op_last = window.full();
    const uint32_t pos_last = target - kMaxGroupOutput - 1;
    bool fault = false;
    while (ip <= ip_last && op < op_last && pos <= pos_last) {
      const uint8_t* const group_in = ip;
      uint8_t* const group_out = op;
      if (!DecodeGroup(&ip, &op)) {
        ip = group_in;
        op = group_out;
        fault = true;
        break;
      }
      const size_t made = static_cast<size_t>(op - group_out);
      pos += static_cast<uint32_t>(made);
      clock.GroupEnd(made, pos);
    }
    in.Advance(static_cast<size_t>(ip - in.data()));
    if (fault) break;
  }
  *pos_io = pos;
  return op;
}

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
                           DecodeProgress* progress, int64_t done_before) {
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

  while (pos < target) {
    op = DecodeGroups(in, window, op, target, &pos, clock);
    if (op >= window.full()) {
      op = window.Flush(op, sink, &sum);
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
    clock.GroupEnd(pos - group_pos, pos);
  }

  window.Flush(op, sink, &sum);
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
                         DecodeProgress* progress, int64_t done_before) {
  out->clear();
  VectorSink sink(out);
  return DecodeEntryTo(in, original_size, sink, progress, done_before);
}

}  // namespace pbo
