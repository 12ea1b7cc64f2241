// A ByteSource over memory that hands out at most `chunk` bytes per pull,
// to drive a streaming ByteReader across many buffer refills (and refill
// at odd places), optionally failing with a read error at a given offset.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/byte_reader.h"

namespace pbo_test {

class ChunkSource : public pbo::ByteSource {
 public:
  // The memory must outlive the source.
  ChunkSource(const uint8_t* data, size_t size, size_t chunk, size_t fail_at = SIZE_MAX)
      : data_(data), size_(size), chunk_(chunk), fail_at_(fail_at) {}
  ChunkSource(const std::vector<uint8_t>& data, size_t chunk, size_t fail_at = SIZE_MAX)
      : ChunkSource(data.data(), data.size(), chunk, fail_at) {}

  size_t Pull(uint8_t* dst, size_t capacity) override {
    const size_t end = std::min(size_, fail_at_);
    if (pos_ >= end) {
      failed_ = pos_ >= fail_at_ && fail_at_ < size_;
      return 0;
    }
    const size_t n = std::min({capacity, chunk_, end - pos_});
    std::memcpy(dst, data_ + pos_, n);
    pos_ += n;
    return n;
  }
  bool failed() const override { return failed_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t chunk_;
  size_t fail_at_;  // a read error stops the data here
  size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace pbo_test
