// Arbitrary bytes as one compressed entry: the first 4 bytes give the
// original size (any value up to 2^31 - 1), the rest is the entry data.
// The decoder must end with a status, stay within its bounds, grow its
// output only with what the input produced, and read the same through a
// streaming reader (into an output vector that still holds the previous
// input's bytes, on the plain code path) as from memory into a fresh vector
// (on the widest path the CPU has, and on the SSE2 path), with the same
// progress points.
#include <cstdint>
#include <vector>

#include "core/byte_reader.h"
#include "core/checksum.h"
#include "core/le.h"
#include "core/lzss_decode.h"
#include "fuzz_check.h"
#include "support/chunk_source.h"

namespace {

class CountingProgress : public pbo::DecodeProgress {
 public:
  void OnProgressPoint(int64_t bytes_done) override {
    FUZZ_CHECK(bytes_done % 1000 == 0);
    FUZZ_CHECK(bytes_done > last);
    last = bytes_done;
    ++count;
  }
  int64_t last = -1;
  int64_t count = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const int32_t original = static_cast<int32_t>(pbo::LoadLE32(data) & 0x7FFFFFFF);
  if (original == 0) return 0;  // callers never decode empty entries
  const uint8_t* body = data + 4;
  const size_t body_size = size - 4;

  std::vector<uint8_t> out;
  pbo::ByteReader in(body, body_size);
  CountingProgress progress;
  const pbo::DecodeResult r = pbo::DecodeEntry(in, original, &out, &progress, 0);

  FUZZ_CHECK(in.position() <= body_size);
  FUZZ_CHECK(out.size() <= static_cast<size_t>(original));
  // 17 input bytes make at most 144 output bytes.
  FUZZ_CHECK(out.size() <= (body_size / 17 + 1) * 144);
  FUZZ_CHECK(out.capacity() <= 4 * out.size() + (size_t{1} << 20));
  FUZZ_CHECK(r.computed_checksum == pbo::EntryChecksum(out.data(), out.size()));
  if (r.status == pbo::DecodeStatus::kOk) FUZZ_CHECK(out.size() == static_cast<size_t>(original));

  // Another decode of the same entry gives the same in every respect.
  auto same = [&](pbo::ByteReader& other_in, pbo::Simd simd, std::vector<uint8_t>* other_out) {
    CountingProgress other_progress;
    const pbo::DecodeResult o =
        pbo::DecodeEntry(other_in, original, other_out, &other_progress, 0, simd);
    FUZZ_CHECK(other_progress.count == progress.count);
    FUZZ_CHECK(other_progress.last == progress.last);
    FUZZ_CHECK(o.status == r.status);
    FUZZ_CHECK(o.stored_checksum == r.stored_checksum);
    FUZZ_CHECK(o.computed_checksum == r.computed_checksum);
    FUZZ_CHECK(*other_out == out);
    FUZZ_CHECK(other_in.position() == in.position());
  };
  static std::vector<uint8_t> streamed_out;  // reused from input to input
  pbo_test::ChunkSource source(body, body_size, 13);  // odd pieces, to cross refills often
  pbo::ByteReader streamed(source, 64);
  same(streamed, pbo::Simd::kPlain, &streamed_out);
  std::vector<uint8_t> sse2_out;
  pbo::ByteReader sse2_in(body, body_size);
  same(sse2_in, pbo::Simd::kSse2, &sse2_out);
  return 0;
}
