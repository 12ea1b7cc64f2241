#include "split_encode.h"

#include <algorithm>
#include <future>

namespace pbo_tool {
namespace {

// How far the input's parse is carried on at a time while it looks for a
// start the next part's parse shares; greedy parses meet within a few items.
constexpr size_t kBridge = 4096;

void Append(std::vector<pbo::LzItem>* items, const pbo::ParsedItems& parse, size_t from,
            size_t to) {
  items->insert(items->end(), parse.items.begin() + static_cast<std::ptrdiff_t>(from),
                parse.items.begin() + static_cast<std::ptrdiff_t>(to));
}

}  // namespace

std::vector<pbo::LzItem> JoinParts(const uint8_t* data, size_t n,
                                   const std::vector<size_t>& bounds,
                                   const std::vector<pbo::ParsedItems>& parsed) {
  std::vector<pbo::LzItem> items = parsed[0].items;
  size_t pos = parsed[0].end;  // where the input's parse stands
  for (size_t k = 1; k < parsed.size(); ++k) {
    const pbo::ParsedItems& part = parsed[k];
    const size_t stop = bounds[k + 1];
    bool met = false;
    while (!met && pos < stop) {
      // The part's first item start not before the true position.
      auto at = std::lower_bound(part.starts.begin(), part.starts.end(), pos);
      if (at == part.starts.end()) break;  // the part has nothing left to offer
      if (*at == pos) {
        Append(&items, part, static_cast<size_t>(at - part.starts.begin()), part.items.size());
        pos = part.end;
        met = true;
        break;
      }
      // The input's parse carried on for a stretch, looking for a shared start.
      const pbo::ParsedItems bridge =
          pbo::ParseItems(data, n, pos, std::min(pos + kBridge, stop));
      size_t j = 0;
      for (; j < bridge.starts.size(); ++j) {
        while (at != part.starts.end() && *at < bridge.starts[j]) ++at;
        if (at == part.starts.end()) break;
        if (*at == bridge.starts[j]) break;
      }
      if (j < bridge.starts.size() && at != part.starts.end() && *at == bridge.starts[j]) {
        Append(&items, bridge, 0, j);
        Append(&items, part, static_cast<size_t>(at - part.starts.begin()), part.items.size());
        pos = part.end;
        met = true;
      } else {
        Append(&items, bridge, 0, bridge.items.size());
        pos = bridge.end;
      }
    }
    if (!met && pos < stop) {
      // Never met: the rest of the part from the true position.
      const pbo::ParsedItems rest = pbo::ParseItems(data, n, pos, stop);
      Append(&items, rest, 0, rest.items.size());
      pos = rest.end;
    }
  }
  return items;
}

std::vector<size_t> PartBounds(size_t n, size_t parts) {
  std::vector<size_t> bounds;
  for (size_t k = 0; k <= parts; ++k) bounds.push_back(n / parts * k + (k == parts ? n % parts : 0));
  return bounds;
}

PartedEncode::PartedEncode(ThreadPool& pool,
                           std::shared_ptr<const std::vector<uint8_t>> input)
    : input_(std::move(input)) {
  const size_t n = input_->size();
  const size_t parts = std::max<size_t>(
      1, std::min<size_t>(n / kMinEncodePart, size_t{4} * pool.size()));
  bounds_ = PartBounds(n, parts);
  for (size_t k = 0; k < parts; ++k) {
    const size_t start = bounds_[k];
    const size_t stop = bounds_[k + 1];
    std::shared_ptr<const std::vector<uint8_t>> shared = input_;
    parts_.push_back(pool.Run([shared, start, stop] {
      return pbo::ParseItems(shared->data(), shared->size(), start, stop);
    }));
  }
}

std::vector<uint8_t> PartedEncode::Finish() {
  std::vector<pbo::ParsedItems> parsed;
  for (auto& part : parts_) parsed.push_back(part.get());
  const uint8_t* data = input_->data();
  const size_t n = input_->size();
  const std::vector<pbo::LzItem> items = JoinParts(data, n, bounds_, parsed);
  return pbo::EncodeItems(data, n, items.data(), items.size());
}

}  // namespace pbo_tool
