// PackFolder and UnpackArchive with the options of callers other than the
// DLL's exports (the console tool): the output given whole, names refused
// rather than cut, byte order, unreadable folders, an encoder of the
// caller's, on the in-memory platform.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "core/lzss_encode.h"
#include "support/archive_builder.h"
#include "support/memory_platform.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

using pbo::PackMode;

std::vector<std::string> EntryNames(MemoryPlatform& p, const std::string& archive) {
  std::vector<TestEntry> entries;
  EXPECT_TRUE(SplitArchive(p.Bytes(archive), &entries)) << archive;
  std::vector<std::string> names;
  for (const TestEntry& e : entries) names.push_back(e.name);
  return names;
}

// Sets the options the console tool passes: the output path taken as given, names refused rather
// than cut, entries in byte order, and a folder that cannot be listed stopping the pack.
pbo::PackOptions ToolOptions(const std::string& output) {
  pbo::PackOptions options;
  options.output = output;
  options.exact_names = true;
  options.sorted = true;
  options.strict_tree = true;
  return options;
}

TEST(PackOptions, SortedOrderIsByteOrderWithEachSubfolderWhereItsNameFalls) {
  MemoryPlatform p;
  // Created (and so listed) in an order unlike the byte order.
  p.AddFile("C:\\src\\z", "1");
  p.AddFile("C:\\src\\\xC3\xA9.txt", "2");  // a byte above 0x7F sorts last
  p.AddFile("C:\\src\\a.txt", "3");
  p.AddFile("C:\\src\\a\\y", "4");
  p.AddFile("C:\\src\\a-", "5");
  p.AddFile("C:\\src\\Y", "6");  // upper case before lower case
  p.SetListingOrder("C:\\src", {"z", "\xC3\xA9.txt", "a.txt", "a", "a-", "Y"});
  for (PackMode mode : {PackMode::kStored, PackMode::kCompressed}) {
    p.AddFile("C:\\out\\keep", "");
    ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", mode, ToolOptions("C:\\out\\s.pbo")));
    // Folder "a" sorts before "a-" and "a.txt" because it is their prefix, so "a\y" comes before
    // them even though its '\' (0x5C) is above '-' (0x2D) and '.' (0x2E); "Y" (0x59) precedes
    // every lower-case 'a' (0x61).
    EXPECT_EQ(EntryNames(p, "C:\\out\\s.pbo"),
              (std::vector<std::string>{"Y", "a\\y", "a-", "a.txt", "z", "\xC3\xA9.txt"}));
  }
}

TEST(PackOptions, ExactNamesRefuseWhatCannotBeAnEntryNameAndKeepThePreviousArchive) {
  // 120 characters, a backslash and 135 characters make 256, one past the limit; the next test
  // takes 134 and so 255.
  const std::string folder(120, 'f');
  struct Case {
    std::string file;     // below C:\src
    std::string refused;  // the item the message names, below C:\src
    const char* reason;
  } cases[] = {
      {"aux.txt", "aux.txt", "Name has a reserved device name."},
      {"con\\x.txt", "con", "Name has a reserved device name."},
      {"a\\b:c", "a\\b:c", "Name has a character that is not allowed."},
      {"what?", "what?", "Name has a character that is not allowed."},
      {folder + "\\" + std::string(135, 'n'), folder + "\\" + std::string(135, 'n'),
       "Name is longer than 255 characters."},
  };
  // Each case uses a fresh platform holding a good file beside the bad one, so the refusal alone
  // must make the call fail and leave the previous archive's bytes as they were.
  for (const Case& c : cases) {
    MemoryPlatform p;
    p.AddFile("C:\\src\\good.txt", "g");
    p.AddFile("C:\\src\\" + c.file, "bad");
    p.AddFile("C:\\src.pbo", "previous archive");
    EXPECT_FALSE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored,
                                 ToolOptions("C:\\src.pbo")))
        << c.file;
    // The message names the item that breaks the rule, which for "con\x.txt" is the folder "con"
    // and not the file inside it.
    EXPECT_EQ(p.boxes, std::vector<std::string>{"Cann't pack file: \r\nC:\\src\\" +
                                                c.refused + "\r\n" + c.reason});
    EXPECT_EQ(p.Content("C:\\src.pbo"), "previous archive");
  }
}

TEST(PackOptions, ExactNamesTakeLongPathsAndTheLongestNameWhole) {
  // Both paths run past 255 characters, which the default preamble refuses; with the tool's
  // options they must be taken whole.
  const std::string source = "C:\\" + std::string(300, 's');
  const std::string output = "C:\\" + std::string(300, 'o') + ".pbo";
  const std::string longest = std::string(120, 'f') + "\\" + std::string(134, 'n');
  MemoryPlatform p;
  p.AddFile(source + "\\" + longest, "255 characters");
  ASSERT_TRUE(pbo::PackFolder(p, source.c_str(), "", PackMode::kStored, ToolOptions(output)));
  EXPECT_TRUE(p.boxes.empty());
  EXPECT_EQ(EntryNames(p, output), std::vector<std::string>{longest});
}

TEST(PackOptions, FolderThatCannotBeListedStopsThePackOnlyWhenAsked) {
  for (bool stops : {false, true}) {
    MemoryPlatform p;
    p.AddFile("C:\\src\\a.txt", "a");
    p.AddFile("C:\\src\\sub\\b.txt", "b");
    p.FailPath(MemoryPlatform::kListFolder, "C:\\src\\sub");
    pbo::PackOptions options;
    options.strict_tree = stops;
    // Without strict_tree the unlistable subfolder is skipped and the pack succeeds with only
    // "a.txt"; with it, the call fails and no archive appears.
    EXPECT_EQ(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored, options), !stops);
    if (stops) {
      EXPECT_EQ(p.boxes, std::vector<std::string>{
                             "Cann't read directory: \r\nC:\\src\\sub\r\n"
                             "Folder cannot be listed."});
      EXPECT_FALSE(p.Exists("C:\\src.pbo"));
    } else {
      EXPECT_EQ(EntryNames(p, "C:\\src.pbo"), std::vector<std::string>{"a.txt"});
    }
  }
}

// The output path is used as the archive's name with no ".pbo" added, even on another drive; the
// backup is that name plus ".bak", and the default "C:\src.pbo" is never made.
TEST(PackOptions, OutputIsTheArchiveItselfWithTheUsualBackup) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\a.txt", "a");
  p.AddFile("D:\\elsewhere\\name.bin", "previous archive");
  ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored,
                              ToolOptions("D:\\elsewhere\\name.bin")));
  EXPECT_EQ(EntryNames(p, "D:\\elsewhere\\name.bin"), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(p.Content("D:\\elsewhere\\name.bin.bak"), "previous archive");
  EXPECT_FALSE(p.Exists("C:\\src.pbo"));
}

// Encodes at once and hands the data back in order, noting how far the
// packer reads ahead.
class RecordingEncoder : public pbo::EntryEncoder {
 public:
  // window is how many content bytes the packer may have handed to Start without their Finish yet.
  explicit RecordingEncoder(uint64_t window) : window_(window) {}
  // Compresses at once and queues the content size with the data, so Finish only has to return
  // results in the order Start received them.
  void Start(std::vector<uint8_t> content) override {
    // Empty files must never be given to the encoder.
    ASSERT_FALSE(content.empty());
    started_ += content.size();
    log.push_back("start " + std::to_string(content.size()));
    queue_.push_back({content.size(), pbo::CompressBlock(content.data(), content.size())});
  }
  std::vector<uint8_t> Finish() override {
    EXPECT_FALSE(queue_.empty());
    auto done = std::move(queue_.front());
    queue_.pop_front();
    log.push_back("finish " + std::to_string(done.first));
    started_ -= done.first;
    return done.second;
  }
  uint64_t window() const override { return window_; }
  std::vector<std::string> log;

 private:
  uint64_t window_;
  uint64_t started_ = 0;
  // Content size and compressed data for each started file, oldest first.
  std::deque<std::pair<size_t, std::vector<uint8_t>>> queue_;
};

TEST(PackOptions, EncoderGetsTheFilesInOrderWithinItsWindowAndGivesTheSameArchive) {
  auto tree = [](MemoryPlatform& p) {
    p.AddFile("C:\\src\\a", std::string(3000, 'a'));
    p.AddFile("C:\\src\\b", std::string(5000, 'b'));
    p.AddFile("C:\\src\\c", "");  // empty files are not encoded
    p.AddFile("C:\\src\\d", Unrepeating(2000));
    p.AddFile("C:\\src\\e", std::string(4000, 'e'));
  };
  // The archive packed with the built-in encoder is the reference; every window must reproduce its
  // bytes exactly.
  MemoryPlatform plain;
  tree(plain);
  ASSERT_TRUE(pbo::PackFolder(plain, "C:\\src", "", PackMode::kCompressed));
  // With window 7000: 3000 + 5000 exceeds it, so 3000 finishes before 5000 starts; 5000 + 2000 =
  // 7000 fits; 2000 + 4000 = 6000 fits once 5000 finishes. Window 0 finishes each file before the
  // next starts, and 1 MiB lets all four start first.
  struct Case {
    uint64_t window;
    std::vector<std::string> log;
  } cases[] = {
      {0, {"start 3000", "finish 3000", "start 5000", "finish 5000", "start 2000",
           "finish 2000", "start 4000", "finish 4000"}},
      {7000, {"start 3000", "finish 3000", "start 5000", "start 2000", "finish 5000",
              "start 4000", "finish 2000", "finish 4000"}},
      {1 << 20, {"start 3000", "start 5000", "start 2000", "start 4000", "finish 3000",
                 "finish 5000", "finish 2000", "finish 4000"}},
  };
  for (const Case& c : cases) {
    MemoryPlatform p;
    tree(p);
    RecordingEncoder encoder(c.window);
    pbo::PackOptions options;
    options.encoder = &encoder;
    ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kCompressed, options));
    EXPECT_EQ(encoder.log, c.log) << c.window;
    EXPECT_EQ(p.Bytes("C:\\src.pbo"), plain.Bytes("C:\\src.pbo")) << c.window;
    // Reading ahead must not change the last progress label.
    EXPECT_EQ(p.Texts().back(), "100 %");
  }
}

// With a 1 MiB window the packer opens "b" while reading ahead, before "a" is finished; the failed
// open must still stop the call, name "b", and leave the previous archive in place.
TEST(PackOptions, FileThatCannotBeReadAheadStopsThePackNamingIt) {
  MemoryPlatform p;
  p.AddFile("C:\\src\\a", "first");
  p.AddFile("C:\\src\\b", "second");
  p.AddFile("C:\\src.pbo", "previous archive");
  p.FailPath(MemoryPlatform::kOpenRead, "C:\\src\\b");
  RecordingEncoder encoder(1 << 20);
  pbo::PackOptions options;
  options.encoder = &encoder;
  EXPECT_FALSE(pbo::PackFolder(p, "C:\\src", "", PackMode::kCompressed, options));
  EXPECT_EQ(p.boxes, std::vector<std::string>{"Cann't open file: \r\nC:\\src\\b\r\n"
                                              "File can be opened by other process."});
  EXPECT_EQ(p.Content("C:\\src.pbo"), "previous archive");
}

// The 303-character output folder is used as given; a file from an earlier unpack must be gone
// afterwards, and no folder named after the archive ("C:\a") is made.
TEST(UnpackOptions, OutputFolderIsTakenWholeAndReplaced) {
  const std::string out = "D:\\" + std::string(300, 'u');
  MemoryPlatform p;
  p.AddFile("C:\\a.pbo", BuildArchive({Stored("x\\y.txt", "content")}));
  p.AddFile(out + "\\old.txt", "from an earlier unpack");
  pbo::UnpackOptions options;
  options.output = out;
  ASSERT_TRUE(pbo::UnpackArchive(p, "C:\\a.pbo", "", options));
  EXPECT_TRUE(p.boxes.empty());
  EXPECT_EQ(p.Tree(out), (std::vector<std::string>{"x\\", "x\\y.txt"}));
  EXPECT_EQ(p.Content(out + "\\x\\y.txt"), "content");
  EXPECT_FALSE(p.Exists("C:\\a"));
}

}  // namespace
}  // namespace pbo_test
