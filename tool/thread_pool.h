// A fixed set of worker threads that run tasks in the order given. The
// tool's commands use one for the work that can be spread over processors
// (encoding, decoding); the library itself starts no thread.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace pbo_tool {

class ThreadPool {
 public:
  explicit ThreadPool(unsigned threads);  // at least one
  // Runs what is queued, then ends the threads.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  unsigned size() const { return static_cast<unsigned>(threads_.size()); }

  // Queues `work`; the future gives its result (or its exception).
  template <class Work>
  auto Run(Work work) -> std::future<decltype(work())> {
    using Result = decltype(work());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::move(work));
    std::future<Result> result = task->get_future();
    Queue([task] { (*task)(); });
    return result;
  }

 private:
  void Queue(std::function<void()> task);
  void Work();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> tasks_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace pbo_tool
