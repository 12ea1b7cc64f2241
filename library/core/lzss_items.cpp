#include "core/lzss_items.h"

#include <algorithm>
#include <cstring>

#include "core/checksum.h"
#include "core/le.h"
#include "core/lzss_parser.h"

namespace pbo {

namespace {
constexpr size_t kBatch = 2048;  // items parsed between two copies into the result
}  // namespace

ParsedItems ParseItems(const uint8_t* data, size_t n, size_t start, size_t stop) {
  ParsedItems result;
  result.end = start;
  if (start >= std::min(stop, n)) return result;
  GreedyParser parser(data, n, start, stop);
  LzItem batch[kBatch];
  size_t pos = start;
  while (const size_t count = parser.Next(batch, kBatch)) {
    for (size_t j = 0; j < count; ++j) {
      result.starts.push_back(static_cast<uint32_t>(pos));
      result.items.push_back(batch[j]);
      pos += ItemLength(batch[j]);
    }
  }
  result.end = pos;
  return result;
}

GroupWriter::GroupWriter(const uint8_t* data, uint8_t* out, EncodeProgress* progress)
    : data_(data), src_(data), out_(out), progress_(progress) {}

// Inlined into its callers, so that for the whole groups (count 8) the
// loops below unroll and the all-literal test is a few loads.
inline __attribute__((always_inline)) void GroupWriter::WriteGroup(const LzItem* items,
                                                                    size_t count) {
  uint8_t* p = out_ + size_;
  const uint8_t* src = src_;
  uint32_t any = 0;  // 0 when all eight are literals
  for (size_t j = 0; j < count; ++j) any |= items[j];
  if (count == 8 && any == 0) {
    p[0] = 0xFF;
    std::memcpy(p + 1, src, 8);
    p += 9;
    src += 8;
  } else {
    uint8_t* const flag = p++;
    unsigned flags = 0;
    // Without branches on the item's kind, whose order is unpredictable:
    // two bytes are written for every item, the second of a literal's to be
    // overwritten by the next item (or the checksum). A literal's code is
    // 0, and its length field reads 3 (so it advances 3 - 2).
    for (size_t j = 0; j < count; ++j) {
      const unsigned item = items[j];
      const unsigned literal = item == 0;
      flags |= literal << j;
      p[0] = static_cast<uint8_t>(item | (*src & (0u - literal)));
      p[1] = static_cast<uint8_t>(item >> 8);
      p += 2 - literal;
      src += ((item >> 8) & 0xF) + 3 - 2 * literal;
    }
    *flag = static_cast<uint8_t>(flags);
  }
  size_ = static_cast<size_t>(p - out_);
  src_ = src;
  if (progress_ != nullptr) progress_->OnGroupEnd(static_cast<size_t>(src - data_));
}

void GroupWriter::Append(const LzItem* items, size_t count) {
  if (pending_count_ != 0) {
    const size_t take = std::min(count, 8 - pending_count_);
    std::copy(items, items + take, pending_ + pending_count_);
    pending_count_ += take;
    items += take;
    count -= take;
    if (pending_count_ < 8) return;
    WriteGroup(pending_, 8);
    pending_count_ = 0;
  }
  for (; count >= 8; items += 8, count -= 8) WriteGroup(items, 8);
  std::copy(items, items + count, pending_);
  pending_count_ = count;
}

size_t GroupWriter::Finish(uint32_t checksum) {
  if (pending_count_ != 0) WriteGroup(pending_, pending_count_);
  pending_count_ = 0;
  StoreLE32(out_ + size_, checksum);
  size_ += 4;
  return size_;
}

std::vector<uint8_t> EncodeItems(const uint8_t* data, size_t n, const LzItem* items,
                                 size_t count, EncodeProgress* progress) {
  std::vector<uint8_t> out(MaxEntrySize(n));
  GroupWriter writer(data, out.data(), progress);
  writer.Append(items, count);
  out.resize(writer.Finish(EntryChecksum(data, n)));
  return out;
}

}  // namespace pbo
