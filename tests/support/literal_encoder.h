// The encoder written the way its search rule reads, for the tests, the
// fuzz targets and the benchmarks: FindMatch (which scans the whole window)
// at every item, and the groups written the plain way, item by item, apart
// from the library's group writer. The tests compare CompressBlock with it;
// the benchmarks time it as the baseline the encoder's index is measured
// against.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pbo_test {

// @return the entry data (groups, then the checksum) of n >= 1 bytes.
std::vector<uint8_t> LiteralCompress(const uint8_t* data, size_t n);

}  // namespace pbo_test
