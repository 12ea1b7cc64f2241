#include "pool_runner.h"

namespace pbo_tool {

void PoolRunner::Gate::Set(bool open) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
    open_ = open;
  }
  set_.notify_all();
}

bool PoolRunner::Gate::Await() {
  std::unique_lock<std::mutex> lock(mutex_);
  set_.wait(lock, [this] { return done_; });
  return open_;
}

PoolRunner::~PoolRunner() {
  for (auto& entry : running_) entry.wait();
}

// The pool takes tasks in order, so the entry before this one has started
// on some worker (or is done) whenever this one waits for it: the waits
// cannot close a circle.
void PoolRunner::Start(std::function<bool()> check, std::function<void()> finish) {
  auto gate = std::make_shared<Gate>();
  std::shared_ptr<Gate> before = last_;
  last_ = gate;
  running_.push_back(pool_.Run([check = std::move(check), finish = std::move(finish),
                                gate, before] {
    bool open = false;
    try {
      open = check();
    } catch (...) {
      open = false;  // memory ran out: the unpacker reads this entry again
    }
    if (before && !before->Await()) open = false;
    gate->Set(open);
    if (open) finish();
  }));
}

void PoolRunner::Wait() {
  std::future<void> entry = std::move(running_.front());
  running_.pop_front();
  entry.get();
}

bool PoolRunner::Room(size_t entries, uint64_t bytes) const {
  if (bytes >= (uint64_t{1} << 30)) return false;
  return bytes < (uint64_t{4} << 20) || entries <= pool_.size();
}

}  // namespace pbo_tool
