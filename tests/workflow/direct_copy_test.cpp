// Stored data copied from file to file by the platform (OutputFile::CopyFrom)
// instead of through the workflows' buffers: the same archive and files, and
// the same reports when the source ends, fails or the write fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/memory_platform.h"
#include "workflow/workflows.h"

namespace pbo_test {
namespace {

using pbo::PackMode;

// Larger than the unpacker's read buffer, so most of it is copied directly.
std::string Big(char seed) {
  std::string s(200000, seed);
  for (size_t i = 0; i < s.size(); i += 7) s[i] = static_cast<char>(i >> 3);
  return s;
}

void AddTree(MemoryPlatform& p) {
  p.AddFile("C:\\src\\a.txt", "small");
  p.AddFile("C:\\src\\big\\one.bin", Big('1'));
  p.AddFile("C:\\src\\big\\two.bin", Big('2'));
  p.AddFile("C:\\src\\empty", "");
}

TEST(DirectCopy, GivesTheSameArchiveAndFilesAsCopyingThroughBuffers) {
  std::vector<uint8_t> archives[2];
  for (bool direct : {false, true}) {
    MemoryPlatform p;
    p.direct_copy = direct;
    AddTree(p);
    ASSERT_TRUE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored));
    archives[direct] = p.Bytes("C:\\src.pbo");
    ASSERT_TRUE(pbo::UnpackArchive(p, "C:\\src.pbo", "D:\\"));
    EXPECT_TRUE(p.boxes.empty());
    EXPECT_EQ(p.Content("D:\\src\\big\\one.bin"), Big('1'));
    EXPECT_EQ(p.Content("D:\\src\\big\\two.bin"), Big('2'));
    EXPECT_EQ(p.Content("D:\\src\\a.txt"), "small");
    EXPECT_EQ(p.Texts().back(), "100 %");
  }
  EXPECT_EQ(archives[0], archives[1]);
}

TEST(DirectCopy, FailuresAreReportedAsWhenCopyingThroughBuffers) {
  // A source file that fails to read while packing.
  MemoryPlatform p;
  p.direct_copy = true;
  AddTree(p);
  p.AddFile("C:\\src.pbo", "previous archive");
  p.FailPath(MemoryPlatform::kPull, "C:\\src\\big\\one.bin");
  EXPECT_FALSE(pbo::PackFolder(p, "C:\\src", "", PackMode::kStored));
  ASSERT_EQ(p.boxes.size(), 1u);
  EXPECT_EQ(p.boxes[0].rfind("Cann't read file: \r\nC:\\src\\big\\one.bin\r\nRead error.", 0), 0u)
      << p.boxes[0];
  EXPECT_EQ(p.Content("C:\\src.pbo"), "previous archive");

  // An extracted file that fails to write, and an archive cut inside a
  // stored entry's data.
  const std::vector<uint8_t> archive =
      BuildArchive({Stored("a.txt", "small"), Stored("big.bin", Big('b'))});
  std::vector<uint8_t> cut(archive.begin(), archive.end() - 1000);
  struct Case {
    std::vector<uint8_t> archive;
    bool fail_write;
    std::string box;
  } cases[] = {
      {archive, true, "Cann't write file: \r\nD:\\a\\big.bin\r\nWrite error."},
      {cut, false, "File is corrupted: \r\nbig.bin\r\nArchive ends before the end of its data."},
  };
  for (const Case& c : cases) {
    MemoryPlatform q;
    q.direct_copy = true;
    q.AddFile("C:\\a.pbo", c.archive);
    if (c.fail_write) q.FailPath(MemoryPlatform::kWrite, "D:\\a\\big.bin");
    EXPECT_FALSE(pbo::UnpackArchive(q, "C:\\a.pbo", "D:\\"));
    EXPECT_EQ(q.boxes, std::vector<std::string>{c.box});
    EXPECT_EQ(q.Content("D:\\a\\a.txt"), "small");
  }
}

}  // namespace
}  // namespace pbo_test
