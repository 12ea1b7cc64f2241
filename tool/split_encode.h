// One input encoded on several threads. Its greedy parse is taken in parts,
// each from the part's own start on a thread of the pool: the match found at
// a position depends only on the input, so a part's parse is the input's
// parse from the first item start the two share. The parts are joined
// there, the groups written once: the output is CompressBlock's, byte for
// byte.
#pragma once
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <vector>

#include "core/lzss_items.h"
#include "thread_pool.h"

namespace pbo_tool {

// Parts below this size are not worth a thread of their own.
constexpr size_t kMinEncodePart = size_t{256} << 10;
// Files below this size are encoded whole, one per thread: with many of them
// the threads are busy anyway, and parting costs about a fifth more work.
constexpr size_t kPartFilesFrom = size_t{16} << 20;

// Joins the parses of consecutive parts of data[0..n): parsed[k] is
// ParseItems from bounds[k] to bounds[k + 1] (bounds[0] = 0, the last bound
// n, parts longer than 18 bytes). The first part's items stand. From where
// the items so far end, the input's parse is carried on in short stretches
// until one of its item starts is also one of the next part's; from there
// that part's items stand. A part whose parse never meets it is parsed on
// from the true position instead.
// @return the items of the input's greedy parse.
std::vector<pbo::LzItem> JoinParts(const uint8_t* data, size_t n,
                                   const std::vector<size_t>& bounds,
                                   const std::vector<pbo::ParsedItems>& parsed);

// Where to cut n bytes into `parts` parts of about equal size.
std::vector<size_t> PartBounds(size_t n, size_t parts);

// The parse of one input (n >= 1 bytes) in parts of at least
// kMinEncodePart bytes, several per thread of the pool so that a thread that
// is done early finds work, started at once.
class PartedEncode {
 public:
  PartedEncode(ThreadPool& pool, std::shared_ptr<const std::vector<uint8_t>> input);
  // Waits for the parts, joins them and writes the groups, on the calling
  // thread (never on the pool's: nothing there waits for the pool).
  // @return CompressBlock's output for the input.
  std::vector<uint8_t> Finish();

 private:
  std::shared_ptr<const std::vector<uint8_t>> input_;
  std::vector<size_t> bounds_;
  std::vector<std::future<pbo::ParsedItems>> parts_;
};

}  // namespace pbo_tool
