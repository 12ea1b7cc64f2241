// The encoder of a compressed pack on the tool's thread pool: each file is
// encoded by CompressBlock on a worker, and the data comes back in the order
// the files were started, so the archive is the one a single thread writes.
#pragma once
#include <cstdint>
#include <deque>
#include <future>
#include <vector>

#include "thread_pool.h"
#include "workflow/workflows.h"

namespace pbo_tool {

class PoolEncoder final : public pbo::EntryEncoder {
 public:
  // `window`: bytes of content read ahead of the file being written.
  PoolEncoder(ThreadPool& pool, uint64_t window) : pool_(pool), window_(window) {}
  // Waits for the files still being encoded (a pack that failed midway).
  ~PoolEncoder() override;

  void Start(std::vector<uint8_t> content) override;
  std::vector<uint8_t> Finish() override;
  uint64_t window() const override { return window_; }

 private:
  ThreadPool& pool_;
  uint64_t window_;
  std::deque<std::future<std::vector<uint8_t>>> running_;
};

}  // namespace pbo_tool
