// Reading an archive as the tool's readers (list, verify, cat) do, on the
// library's rules: the product-header test, the header table, where the
// data starts, and each entry's data in turn.
#pragma once
#include <cstdint>
#include <vector>

#include "core/byte_reader.h"
#include "core/entry.h"
#include "core/lzss_decode.h"

namespace pbo_tool {

struct ArchiveHead {
  bool product_header = false;
  std::vector<pbo::EntryRecord> entries;  // the terminating entry left out
  uint64_t data_start = 0;                // offset of the first entry's data
};

// Reads what precedes the data area from the start of an archive, as the
// library reads it, leaving `in` at the first entry's data.
// @return false when the header table ends before its terminating entry (or
//         the source failed); `head` then holds the entries read whole.
bool ReadArchiveHead(pbo::ByteReader& in, ArchiveHead* head);

// The bytes an entry takes in the data area by its header: the data size of
// a stored entry, and of a compressed one that has content (original size
// above 0); none for an empty compressed entry. A negative size counts as 0.
uint64_t HeaderExtent(const pbo::EntryRecord& e);

struct EntryData {
  // True when the data was there whole (and for a compressed entry decoded
  // without fault; its checksums may still differ).
  bool complete = false;
  pbo::DecodeResult decode;  // compressed entries with content
  uint64_t consumed = 0;     // bytes of the archive read for the entry
};

// Reads one entry's data at the reader's position as the library finds its
// end: a stored entry's data size in bytes, a compressed entry's groups and
// checksum by decoding them. The content goes to `content` when it is not
// null (without, a compressed entry costs only the decoder's window); memory
// grows only with the bytes read, whatever the sizes claim.
// `progress` and `done_before` as for DecodeEntry.
EntryData ReadEntryData(pbo::ByteReader& in, const pbo::EntryRecord& e,
                        std::vector<uint8_t>* content,
                        pbo::DecodeProgress* progress = nullptr,
                        int64_t done_before = 0);

}  // namespace pbo_tool
