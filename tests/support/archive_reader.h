// An archive read the simple way through the library's core, as a check on
// what the workflows wrote or unpacked: the product header skipped when its
// marker is there, the header table, then each entry's data in turn, stored
// entries by their data size and compressed ones decoded.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pbo_test {

struct ReadEntry {
  std::string name;
  int32_t timestamp = 0;
  bool compressed = false;
  std::vector<uint8_t> content;  // stored bytes, or the decoded ones
  bool whole = false;            // all of its data was there and decoded
  bool checksum_matches = false;  // a compressed entry's checksum (stored: true)
};

// Reads the entries of the archive in data[0, size), stopping after the
// first entry whose data is cut or damaged (its `whole` false).
// @return false when the header table itself is cut; *end (when given) gets
//         the offset after the last byte read.
bool ReadArchivePlainly(const uint8_t* data, size_t size, std::vector<ReadEntry>* entries,
                        size_t* end = nullptr);

}  // namespace pbo_test
