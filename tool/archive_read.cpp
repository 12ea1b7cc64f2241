/*
 * Implements the shared way readers walk an archive. ReadArchiveHead consumes the optional product
 * header and the header table, and records where the data begins. ReadEntryData is then called
 * once per entry, in header order, on the same reader. Each call leaves the reader at the next
 * entry's data.
 */
#include "archive_read.h"

#include <algorithm>

namespace pbo_tool {
namespace {

// Swallows decoded bytes so a compressed entry can still be decoded to its end, and its checksum
// computed, without its content being kept.
class DiscardSink final : public pbo::DecodeSink {
 public:
  void Take(const uint8_t*, size_t) override {}
};

}  // namespace

bool ReadArchiveHead(pbo::ByteReader& in, ArchiveHead* head) {
  // For a file shorter than the product header, `have` can be below kProductHeaderSize, and the
  // test then sees only the bytes that exist.
  const size_t have = in.Ensure(pbo::kProductHeaderSize);
  head->product_header = pbo::HasProductHeader(in.data(), have);
  if (head->product_header) in.Skip(pbo::kProductHeaderSize);
  head->entries.clear();
  const pbo::ReadStatus status = pbo::ReadHeaderTable(in, &head->entries);
  if (status != pbo::ReadStatus::kOk || in.failed()) return false;
  head->entries.pop_back();  // the terminating entry
  head->data_start = in.position();
  return true;
}

uint64_t HeaderExtent(const pbo::EntryRecord& e) {
  // An empty compressed entry takes no bytes, whatever its data size says. For example, compressed
  // with original_size 0 and data_size 12 gives 0.
  if (e.is_compressed() && e.original_size <= 0) return 0;
  return e.data_size > 0 ? static_cast<uint64_t>(e.data_size) : 0;
}

EntryData ReadEntryData(pbo::ByteReader& in, const pbo::EntryRecord& e,
                        std::vector<uint8_t>* content,
                        pbo::DecodeProgress* progress, int64_t done_before) {
  EntryData data;
  const uint64_t start = in.position();
  if (e.is_compressed() && e.original_size > 0) {
    if (content != nullptr) {
      data.decode = pbo::DecodeEntry(in, e.original_size, content, progress, done_before);
    } else {
      // Nothing kept but the decoder's window: only the checksum counts.
      DiscardSink sink;
      data.decode = pbo::DecodeEntryTo(in, e.original_size, sink, progress, done_before);
    }
    data.complete = data.decode.status == pbo::DecodeStatus::kOk;
  } else if (e.is_compressed()) {
    if (content != nullptr) content->clear();
    data.complete = true;
  } else {
    const uint64_t want = HeaderExtent(e);
    if (content != nullptr) {
      // Grown piece by piece past 64 MiB, so a forged data size costs no
      // more; below, room for all of it at once.
      content->clear();
      content->reserve(static_cast<size_t>(std::min<uint64_t>(want, uint64_t{64} << 20)));
      constexpr size_t kPiece = size_t{1} << 20;
      // For example, a want of 2.5 MiB is read as 1 MiB, 1 MiB, then 0.5 MiB. A short read trims
      // the content to the bytes got and ends the loop.
      while (content->size() < want) {
        const size_t have = content->size();
        const size_t piece = static_cast<size_t>(
            want - have < kPiece ? want - have : kPiece);
        content->resize(have + piece);
        const size_t got = in.Read(content->data() + have, piece);
        content->resize(have + got);
        if (got < piece) break;
      }
      data.complete = content->size() == want;
    } else {
      data.complete = in.Skip(want) == want;
    }
  }
  // For compressed entries this is the only way the entry's length in the archive becomes known.
  data.consumed = in.position() - start;
  return data;
}

}  // namespace pbo_tool
