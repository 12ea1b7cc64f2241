// Decoder of one compressed entry: groups of a flag byte and up to eight
// items (literals and back references), then the 4-byte entry checksum.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/byte_reader.h"
#include "core/simd.h"

namespace pbo {

enum class DecodeStatus {
  kOk,                 // decoded; the checksums may still differ
  kTruncatedData,      // input ended before the original size was reached
  kTruncatedChecksum,  // input ended inside the 4 checksum bytes
  kZeroDistance,       // a back reference with distance 0
  kPastOriginalSize,   // a back reference that runs past the original size
};

// Short English description of a status, for error messages.
const char* DescribeDecodeStatus(DecodeStatus s);

// Receives the decoder's progress points. The decoder calls it at a group
// end when (done_before + produced) is a multiple of 1000, where produced is
// the entry's byte count so far; this is the library's progress rule, and
// testing it inside the decoder keeps the per-group cost to one comparison.
class DecodeProgress {
 public:
  virtual ~DecodeProgress() = default;
  virtual void OnProgressPoint(int64_t bytes_done) = 0;
};

// Receives the decoded content in order, in pieces.
class DecodeSink {
 public:
  virtual ~DecodeSink() = default;
  // Takes the next n (> 0) decoded bytes; `data` is valid during the call.
  // A sink that cannot keep the bytes notes it itself: decoding goes on.
  virtual void Take(const uint8_t* data, size_t n) = 0;
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::kOk;
  uint32_t stored_checksum = 0;    // valid when status is kOk
  uint32_t computed_checksum = 0;  // sum of the bytes decoded
  uint32_t produced = 0;           // bytes decoded (up to the fault, if any)
  bool checksum_matches() const {
    return status == DecodeStatus::kOk && stored_checksum == computed_checksum;
  }
};

// The decoded bytes are handed to a sink in pieces of at most this many.
constexpr size_t kDecodePiece = size_t{1} << 18;

// Decodes one compressed entry of `original_size` bytes from `in` and hands
// the content to `sink` as it goes, in pieces of at most kDecodePiece bytes,
// the last one before the checksum is read. Consumes exactly the entry's
// groups and its checksum; on a fault the reader stops where the fault was
// found and the sink has received everything decoded before it. Back
// references to positions before the entry's start yield spaces (legal
// data). An original size of 0 or less reads nothing and gives kOk with
// nothing produced (an empty file has no entry data). Memory: a window of
// the last 4 KiB and one piece (of the entry's size when smaller), whatever
// the entry's size; a forged original size costs nothing more. Never reads or writes out of bounds and always ends:
// every fault gives a status other than kOk. `progress` may be null. `simd`
// chooses the code path only: the results are the same.
// @return the status, both checksums and the count produced; a mismatch of
//         the checksums with kOk is for the caller to report.
DecodeResult DecodeEntryTo(ByteReader& in, int32_t original_size, DecodeSink& sink,
                           DecodeProgress* progress = nullptr, int64_t done_before = 0,
                           Simd simd = Simd::kAuto);

// DecodeEntryTo into `out`, whose contents it replaces: on a fault `out`
// holds what was decoded up to it. The vector grows only with the decoded
// bytes, so a forged original size costs no memory.
DecodeResult DecodeEntry(ByteReader& in, int32_t original_size,
                         std::vector<uint8_t>* out,
                         DecodeProgress* progress = nullptr,
                         int64_t done_before = 0, Simd simd = Simd::kAuto);

}  // namespace pbo
