// Files made inside an output folder whose folder levels were swapped for a
// link to a folder outside after they had been made and proved: whether the
// levels are walked again or taken as proved, the file's own check keeps
// anything from being made or truncated outside. Each test runs for both
// ways of checking the levels, in folders of its own.
#include <gtest/gtest.h>

#include <string>

#include "support/archive_builder.h"
#include "support/scratch_folder.h"
#include "support/win32_files.h"
#include "support/win32_links.h"
#include "win32/win32_inside.h"
#include "win32/win32_path.h"

namespace {

using pbo::FolderCheck;
using pbo_test::Bytes;
using pbo_test::Exists;
using pbo_test::ToBytes;

constexpr struct {
  const char* name;
  FolderCheck check;
} kChecks[] = {{"walked again", FolderCheck::kWalk}, {"taken as proved", FolderCheck::kJustMade}};

// An output folder "out" with the levels a\b made and proved inside it, and
// a folder "outside" beside it that has a "b" of its own.
struct Folders {
  explicit Folders(const pbo_test::ScratchFolder& scratch, const std::string& tag)
      : root(scratch.Make(tag + "\\out\\")), outside(scratch.Make(tag + "\\outside\\b\\")) {
    root.pop_back();
    outside.resize(outside.size() - 3);
    real_root = pbo::RealFolder(root);
    made = !real_root.empty() && pbo::CreateFoldersInside(real_root, root, "a\\b");
  }

  // Replaces the level "a" by a link to the folder outside.
  // @return false where no link can be made.
  bool SwapLevelForLink() const {
    RemoveDirectoryA((root + "\\a\\b").c_str());
    RemoveDirectoryA((root + "\\a").c_str());
    return pbo_test::MakeFolderLink(root + "\\a", outside);
  }

  std::string root;
  std::string outside;
  std::wstring real_root;
  bool made = false;
};

class InsideTest : public testing::Test {
 protected:
  // Runs `test` with fresh folders for each way of checking the levels.
  template <class Body>
  void ForEachCheck(Body test) {
    int tag = 0;
    for (const auto& c : kChecks) {
      SCOPED_TRACE(c.name);
      const Folders f(scratch_, std::to_string(tag++));
      ASSERT_TRUE(f.made);
      test(f, c.check);
    }
  }

  pbo_test::ScratchFolder scratch_{"pbo_inside_", pbo_test::RemoveLink};
};

TEST_F(InsideTest, FileInProvedFoldersIsWritten) {
  ForEachCheck([](const Folders& f, FolderCheck check) {
    auto file = pbo::CreateFileInside(f.real_root, f.root, "a\\b\\f.txt", check);
    ASSERT_NE(file, nullptr);
    const Bytes content = ToBytes("inside");
    ASSERT_TRUE(file->Write(content.data(), content.size()));
    ASSERT_TRUE(file->Close());
    Bytes read;
    ASSERT_TRUE(pbo_test::ReadWhole(f.root + "\\a\\b\\f.txt", &read));
    EXPECT_EQ(read, content);
  });
}

TEST_F(InsideTest, NewFileThroughASwappedLevelIsNotLeftOutside) {
  ForEachCheck([](const Folders& f, FolderCheck check) {
    if (!f.SwapLevelForLink()) GTEST_SKIP() << "links are not available here";
    EXPECT_EQ(pbo::CreateFileInside(f.real_root, f.root, "a\\b\\new.txt", check), nullptr);
    EXPECT_FALSE(Exists(f.outside + "\\b\\new.txt"));
  });
}

TEST_F(InsideTest, FileOutsideReachedThroughASwappedLevelKeepsItsBytes) {
  ForEachCheck([](const Folders& f, FolderCheck check) {
    const Bytes kept = ToBytes("a file outside the output folder");
    ASSERT_TRUE(pbo_test::WriteWhole(f.outside + "\\b\\old.txt", kept));
    if (!f.SwapLevelForLink()) GTEST_SKIP() << "links are not available here";
    EXPECT_EQ(pbo::CreateFileInside(f.real_root, f.root, "a\\b\\old.txt", check), nullptr);
    Bytes read;
    ASSERT_TRUE(pbo_test::ReadWhole(f.outside + "\\b\\old.txt", &read));
    EXPECT_EQ(read, kept);
  });
}

}  // namespace
