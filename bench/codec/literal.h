// The encoder written the way its search rule reads: FindMatch, which scans
// the whole window, at every item (the items written by EncodeItems). The
// benchmarks time it as the baseline that the encoder's index is measured
// against, and check that both give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pbo_bench {

// @return the entry data (groups, then the checksum) of n >= 1 bytes.
std::vector<uint8_t> LiteralCompress(const uint8_t* data, size_t n);

}  // namespace pbo_bench
