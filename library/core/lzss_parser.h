// The greedy parser behind CompressBlock and ParseItems: at each position
// the match that the search rule (FindMatch) selects, found through an
// index of the window instead of a scan of it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/lzss_items.h"

namespace pbo {

class GreedyParser {
 public:
  // Prepares to parse data[0..n) (n < 2^31) from position `start` up to
  // `stop` (start < stop <= n), as ParseItems describes. Indexes the window
  // before `start`; copies the input as the parse reaches it, holding the
  // window and a few MiB at most, so `data` must stay valid and unchanged
  // while the parser is used. Throws std::bad_alloc when memory runs out.
  // `long_prefix` (4 or 5) is the second hash chain's prefix length until
  // the parser first chooses it (see long_prefix()); the items are the same
  // for both.
  GreedyParser(const uint8_t* data, size_t n, size_t start, size_t stop, int long_prefix = 5);
  ~GreedyParser();
  GreedyParser(const GreedyParser&) = delete;
  GreedyParser& operator=(const GreedyParser&) = delete;

  // Writes items to `items` while the position is below stop and below
  // position() + capacity (so at most `capacity` items).
  // @return the number of items written; 0 once the position reaches stop.
  size_t Next(LzItem* items, size_t capacity);
  // Input position of the next item.
  size_t position() const;
  // Prefix length (4 or 5) of the second hash chain the last call of Next
  // searched: chosen every 64 KiB of input from the lengths of the matches
  // found, which do not depend on it.
  int long_prefix() const;

  struct State;  // the working copy and the index (lzss_parser.cpp)

 private:
  std::unique_ptr<State> s_;
};

}  // namespace pbo
