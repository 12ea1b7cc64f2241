// The item sequence of the LZSS encoding: the greedy parse of an input into
// literals and back references, and the groups (flag byte and up to eight
// items) plus checksum that it is written as. CompressBlock is these two
// steps in turn; they are also offered apart, so that a caller can parse
// stretches of one input separately (on threads of its own) and write the
// joined sequence once.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pbo {

// An item as a 16-bit code: 0 for a literal; for a back reference its two
// bytes as a group holds them, the first in the low half (distance low 8
// bits; then distance high 4 bits over length less 3). A reference's
// distance is never 0, so its code never is.
using LzItem = uint16_t;

constexpr LzItem kLiteralItem = 0;

// @return the code of a back reference, distance 1..4095, length 3..18.
constexpr LzItem ReferenceItem(uint32_t distance, uint32_t length) {
  return static_cast<LzItem>((distance & 0xFF) | ((distance >> 8) << 12) | ((length - 3) << 8));
}
constexpr uint32_t ItemDistance(LzItem item) { return (item & 0xFFu) | ((item >> 12) << 8); }
// @return the input bytes the item stands for: 1 for a literal.
constexpr uint32_t ItemLength(LzItem item) { return item == 0 ? 1 : ((item >> 8) & 0xFu) + 3; }

// Items of a stretch of input, in order, with the position where each starts.
struct ParsedItems {
  std::vector<uint32_t> starts;
  std::vector<LzItem> items;
  // The position after the last item (its start plus its length).
  size_t end = 0;
};

// The greedy parse of data[0..n) (n < 2^31), taken from position `start` as
// if an item began there, with the window reaching back into the bytes
// before `start` (and the spaces before the input) as it would for the
// whole input. The match at a position depends only on the input, so from
// a position where the whole input's parse has an item start, this gives
// exactly the whole input's items from there on; from any other position
// it joins them at the first item start the two parses share.
// Items are added while their start is below `stop` (start < stop <= n);
// the last one may run past `stop`, up to 17 bytes.
// @return the items; empty for start >= stop.
ParsedItems ParseItems(const uint8_t* data, size_t n, size_t start, size_t stop);

// Called after every completed group with the input bytes encoded so far.
class EncodeProgress {
 public:
  virtual ~EncodeProgress() = default;
  virtual void OnGroupEnd(size_t encoded) = 0;
};

// Room the entry data of n bytes may need: every group eight literals.
constexpr size_t MaxEntrySize(size_t n) { return n + (n + 7) / 8 + 4; }

// Writes items as groups, then the entry checksum: the entry data of a
// compressed entry, byte for byte as CompressBlock writes it for the same
// items. Items may come in pieces of any size.
class GroupWriter {
 public:
  // The items stand for the n bytes at `data`, first item first; `out`
  // has room for MaxEntrySize(n) bytes. `progress` may be null.
  GroupWriter(const uint8_t* data, uint8_t* out, EncodeProgress* progress = nullptr);

  // Writes every complete group; the items of an unfinished one wait for
  // the next call. The items' lengths must not run past the input.
  void Append(const LzItem* items, size_t count);
  // Writes the last group, if unfinished, then `checksum` little-endian.
  // @return the length of the entry data.
  size_t Finish(uint32_t checksum);

 private:
  // Writes one group of `count` (1..8) items, then reports progress.
  void WriteGroup(const LzItem* items, size_t count);

  const uint8_t* data_;
  const uint8_t* src_;  // input byte of the next item
  uint8_t* out_;
  size_t size_ = 0;
  EncodeProgress* progress_;
  LzItem pending_[8];  // items of the unfinished group
  size_t pending_count_ = 0;
};

// The entry data of n >= 1 bytes from their whole item sequence: groups,
// then the checksum. For the items of the greedy parse (ParseItems from 0
// to n, or pieces of it joined at shared item starts) this is
// CompressBlock's output.
std::vector<uint8_t> EncodeItems(const uint8_t* data, size_t n, const LzItem* items,
                                 size_t count, EncodeProgress* progress = nullptr);

}  // namespace pbo
