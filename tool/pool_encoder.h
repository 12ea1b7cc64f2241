// The encoder of a compressed pack on the tool's thread pool: a small file is
// encoded by CompressBlock on a worker, a large one parsed in parts on
// several (PartedEncode); the data comes back in the order the files were
// started, and is CompressBlock's for every file, so the archive is the one
// a single thread writes.
#pragma once
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <vector>

#include "split_encode.h"
#include "thread_pool.h"
#include "workflow/workflows.h"

namespace pbo_tool {

class PoolEncoder final : public pbo::EntryEncoder {
 public:
  // `window`: bytes of content read ahead of the file being written.
  PoolEncoder(ThreadPool& pool, uint64_t window) : pool_(pool), window_(window) {}
  ~PoolEncoder() override;

  void Start(std::vector<uint8_t> content) override;
  std::vector<uint8_t> Finish() override;
  uint64_t window() const override { return window_; }

 private:
  ThreadPool& pool_;
  uint64_t window_;
  // A file being encoded: whole on one worker, or in parts.
  struct Job {
    std::future<std::vector<uint8_t>> whole;
    std::unique_ptr<PartedEncode> parted;
  };
  std::deque<Job> running_;
};

}  // namespace pbo_tool
