// The unpacker's runner on the tool's thread pool: each entry's check
// (decoding) runs on a worker as soon as one is free; its finish (writing
// the file) follows on the same worker once the entry before it has been
// let through, so files are written in parallel but never from data whose
// place in the archive has not been confirmed by every earlier entry.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>

#include "thread_pool.h"
#include "workflow/workflows.h"

namespace pbo_tool {

class PoolRunner final : public pbo::EntryRunner {
 public:
  explicit PoolRunner(ThreadPool& pool) : pool_(pool) {}
  // Waits for the entries still running (an unpack that stopped midway).
  ~PoolRunner() override;

  void Start(std::function<bool()> check, std::function<void()> finish) override;
  void Wait() override;
  // One entry more than there are threads, and more while they hold less
  // than 4 MiB; at most 1 GiB of data.
  bool Room(size_t entries, uint64_t bytes) const override;

 private:
  // Whether an entry has been let through: its check and every earlier
  // entry's said yes.
  class Gate {
   public:
    void Set(bool open);
    bool Await();  // blocks until set
   private:
    std::mutex mutex_;
    std::condition_variable set_;
    bool done_ = false;
    bool open_ = false;
  };

  ThreadPool& pool_;
  std::shared_ptr<Gate> last_;  // the gate of the entry started last
  std::deque<std::future<void>> running_;
};

}  // namespace pbo_tool
