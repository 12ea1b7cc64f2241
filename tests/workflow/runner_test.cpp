// UnpackArchive with a runner of the caller's for compressed entries: on
// sound and on faulty archives it writes the same files and tells the same
// boxes, in the same order, as the unpacking one entry at a time, whether
// the runner does the work at once or only when waited for. (Its progress
// points come after each entry only.)
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "core/lzss_encode.h"
#include "support/archive_builder.h"
#include "support/memory_platform.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

// Runs each entry's steps on this thread, at Start (eager) or when it is
// waited for (lazy), letting an entry finish only while every check so far
// has said yes.
class TestRunner : public pbo::EntryRunner {
 public:
  TestRunner(bool eager, size_t room) : eager_(eager), room_(room) {}
  void Start(std::function<bool()> check, std::function<void()> finish) override {
    queue_.push_back({std::move(check), std::move(finish)});
    ++started;
    if (eager_) Run(queue_.back());
  }
  void Wait() override {
    ASSERT_FALSE(queue_.empty());
    if (!eager_) Run(queue_.front());
    queue_.pop_front();
  }
  bool Room(size_t entries, uint64_t) const override { return entries < room_; }
  int started = 0;

 private:
  using Steps = std::pair<std::function<bool()>, std::function<void()>>;
  void Run(const Steps& steps) {
    const bool ok = steps.first();
    open_ = open_ && ok;
    if (open_) steps.second();
  }
  bool eager_;
  size_t room_;
  bool open_ = true;
  std::deque<Steps> queue_;
};

TestEntry Encoded(const std::string& name, const std::string& content) {
  return Compressed(name, static_cast<int32_t>(content.size()),
                    pbo::CompressBlock(reinterpret_cast<const uint8_t*>(content.data()),
                                       content.size()));
}

struct Outcome {
  bool result;
  std::vector<std::string> boxes;
  std::vector<std::string> tree;
  std::vector<std::string> contents;
  std::string last_text;
};

Outcome Unpack(const std::vector<uint8_t>& archive, pbo::EntryRunner* runner,
               const std::function<void(MemoryPlatform&)>& faults) {
  MemoryPlatform p;
  p.AddFile("C:\\a.pbo", archive);
  faults(p);
  pbo::UnpackOptions options;
  options.runner = runner;
  Outcome o;
  o.result = pbo::UnpackArchive(p, "C:\\a.pbo", "D:\\", options);
  o.boxes = p.boxes;
  o.tree = p.Tree("D:\\a");
  for (const std::string& path : o.tree) o.contents.push_back(p.Content("D:\\a\\" + path));
  const std::vector<std::string> texts = p.Texts();
  o.last_text = texts.empty() ? "" : texts.back();
  return o;
}

TEST(UnpackRunner, WritesAndTellsWhatTheUnpackingOneAtATimeDoes) {
  const TestEntry one = Encoded("one.txt", std::string(3000, 'a') + "end");
  const TestEntry two = Encoded("sub\\two.txt", Unrepeating(2500));
  const TestEntry three = Encoded("three.txt", "short");
  TestEntry bad_sum = Literal("sum.txt", "abc");
  bad_sum.data[bad_sum.data.size() - 4] ^= 1;
  TestEntry too_big = two;  // the data size claims more than the data takes
  too_big.data_size += 3;
  TestEntry too_small = two;
  too_small.data_size -= 5;
  TestEntry broken = Compressed("broken.bin", 3, {0x00, 0x00, 0x00, 0, 0, 0, 0});
  std::vector<uint8_t> cut = BuildArchive({one, two, three});
  cut.resize(cut.size() - 40);
  auto none = [](MemoryPlatform&) {};
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    std::function<void(MemoryPlatform&)> faults;
    bool writes_may_run_ahead = false;
  } cases[] = {
      {"sound", BuildArchive({one, two, Compressed("empty", 0, {}), three}), none},
      {"mixed with stored", BuildArchive({one, Stored("s.txt", "stored"), two, three}), none},
      {"checksum", BuildArchive({one, bad_sum, three}), none},
      {"data size too big", BuildArchive({one, too_big, three}), none},
      {"data size too small", BuildArchive({one, too_small, three}), none},
      {"damaged", BuildArchive({one, broken, three}), none},
      {"cut", cut, none},
      {"folder", BuildArchive({one, two, three}),
       [](MemoryPlatform& p) { p.FailPath(MemoryPlatform::kCreateFolders, "D:\\a\\sub"); }},
      {"create", BuildArchive({one, two, three}),
       [](MemoryPlatform& p) { p.FailPath(MemoryPlatform::kCreateWrite, "D:\\a\\sub\\two.txt"); },
       true},
      {"write", BuildArchive({one, two, three}),
       [](MemoryPlatform& p) { p.FailPath(MemoryPlatform::kWrite, "D:\\a\\one.txt"); }, true},
  };
  for (const Case& c : cases) {
    const Outcome alone = Unpack(c.archive, nullptr, c.faults);
    for (bool eager : {true, false}) {
      for (size_t room : {size_t{1}, size_t{2}, size_t{10}}) {
        SCOPED_TRACE(std::string(c.what) + (eager ? " eager" : " lazy") + " room " +
                     std::to_string(room));
        TestRunner runner(eager, room);
        const Outcome ahead = Unpack(c.archive, &runner, c.faults);
        EXPECT_EQ(ahead.result, alone.result);
        EXPECT_EQ(ahead.boxes, alone.boxes);
        // Progress comes after each entry, not from within its decoding.
        if (alone.result) {
          EXPECT_EQ(ahead.last_text, alone.last_text);
        }
        EXPECT_GT(runner.started, 0);
        if (c.writes_may_run_ahead) {
          // Entries after a file that failed may be written already; every
          // file the one-at-a-time unpacking wrote is there the same.
          for (size_t i = 0; i < alone.tree.size(); ++i) {
            auto at = std::find(ahead.tree.begin(), ahead.tree.end(), alone.tree[i]);
            ASSERT_NE(at, ahead.tree.end()) << alone.tree[i];
            EXPECT_EQ(ahead.contents[static_cast<size_t>(at - ahead.tree.begin())],
                      alone.contents[i]);
          }
        } else {
          EXPECT_EQ(ahead.tree, alone.tree);
          EXPECT_EQ(ahead.contents, alone.contents);
        }
      }
    }
  }
}

}  // namespace
}  // namespace pbo_test
