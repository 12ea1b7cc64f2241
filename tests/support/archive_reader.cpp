/*
 * Reads an archive through the core's ByteReader, header-table reader and entry decoder, turning
 * each entry into a ReadEntry with its name, timestamp and content. The reader's position moves
 * through the data area one entry at a time, so each entry's data must be fully consumed before
 * the next is read. That is why the loop stops at the first entry that is not whole.
 */
#include "support/archive_reader.h"

#include "core/byte_reader.h"
#include "core/entry.h"
#include "core/lzss_decode.h"

namespace pbo_test {

bool ReadArchivePlainly(const uint8_t* data, size_t size, std::vector<ReadEntry>* entries,
                        size_t* end) {
  entries->clear();
  pbo::ByteReader in(data, size);
  if (pbo::HasProductHeader(data, size)) in.Skip(pbo::kProductHeaderSize);
  std::vector<pbo::EntryRecord> table;
  const bool table_read = pbo::ReadHeaderTable(in, &table) == pbo::ReadStatus::kOk;
  if (table_read) {
    table.pop_back();  // the terminator
    for (const pbo::EntryRecord& e : table) {
      ReadEntry x;
      x.name = e.name;
      x.timestamp = e.timestamp;
      x.compressed = e.is_compressed();
      if (!x.compressed) {
        // A data size of zero or less reads nothing.
        uint64_t want = e.data_size > 0 ? static_cast<uint64_t>(e.data_size) : 0;
        if (want > size) want = size;  // more than the archive holds
        x.content.resize(static_cast<size_t>(want));
        // The first resize allocates the claimed size, capped at the archive's size. This resize
        // trims the content to the bytes that actually arrived.
        x.content.resize(in.Read(x.content.data(), x.content.size()));
        // A short read marks the entry cut.
        x.whole = e.data_size <= 0 || x.content.size() == static_cast<size_t>(e.data_size);
        x.checksum_matches = true;
      } else if (e.original_size > 0) {
        const pbo::DecodeResult r = pbo::DecodeEntry(in, e.original_size, &x.content);
        x.whole = r.status == pbo::DecodeStatus::kOk;
        x.checksum_matches = r.checksum_matches();
      } else {
        x.whole = true;
        x.checksum_matches = true;
      }
      entries->push_back(x);
      if (!x.whole) break;
    }
  }
  if (end != nullptr) *end = in.position();
  return table_read;
}

}  // namespace pbo_test
