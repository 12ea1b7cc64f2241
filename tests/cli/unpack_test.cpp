// pbo unpack: files, folders and times on the disk; the output folder's
// rules; hostile names; checksum mismatches; an archive inside the folder
// it is unpacked into.
#include <gtest/gtest.h>
#include <unistd.h>

#include "cli_harness.h"
#include "core/lzss_decode.h"

namespace cli_test {
namespace {

// The same copy-and-stamp helper as in the list tests.
TestEntry Stamped(TestEntry e, int32_t stamp) {
  e.timestamp = stamp;
  return e;
}

// The archive name has two dots; only ".pbo" is dropped, giving "mod.v2".
TEST(Unpack, WritesEveryEntryWithItsTimeIntoTheFolderNamedAfterTheArchive) {
  ScratchFolder dir;
  WriteFile(dir / "mod.v2.pbo",
            BuildArchive({Stamped(Stored("readme.txt", "hello"), 1120737601),
                          Stamped(Literal("tex/a.paa", "texture"), 1120737600),
                          Compressed("tex\\sub\\empty", 0, {}),
                          Stamped(Stored("old.txt", "1970"), 0)}));
  const Result r = Pbo({"unpack", dir / "mod.v2.pbo"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  const std::string out = dir / "mod.v2";  // the last extension goes
  // Tree sorts its paths and ends folders with '/'; "tex/sub" appears only because an entry lies
  // below it.
  EXPECT_EQ(Tree(out), (std::vector<std::string>{"old.txt", "readme.txt", "tex/", "tex/a.paa",
                                                 "tex/sub/", "tex/sub/empty"}));
  EXPECT_EQ(ReadFile(out + "/tex/a.paa"), "texture");
  EXPECT_EQ(ReadFile(out + "/tex/sub/empty"), "");
  // Times in even seconds, as the archive's DOS rule keeps them; a time
  // before 1980 leaves the file with the time it was written.
  EXPECT_EQ(ModificationTime(out + "/readme.txt"), 1120737600);
  EXPECT_EQ(ModificationTime(out + "/tex/a.paa"), 1120737600);
  // Time 0 is before 1980, so the file keeps its time of writing, which lies far later.
  EXPECT_GT(ModificationTime(out + "/old.txt"), 1000000000);
}

TEST(Unpack, AFolderThatIsNotEmptyIsReplacedOnlyWithForce) {
  ScratchFolder dir;
  WriteFile(dir / "a.pbo", BuildArchive({Stored("new.txt", "new")}));
  WriteFile(dir / "out/old.txt", "old");
  // Without --force the folder is refused and stays as it was.
  const Result refused = Pbo({"unpack", dir / "a.pbo", "-o", dir / "out"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, "pbo: " + (dir / "out") + ": folder is not empty (--force replaces it)\n");
  EXPECT_EQ(Tree(dir / "out"), std::vector<std::string>{"old.txt"});

  const Result forced = Pbo({"unpack", "--force", dir / "a.pbo", "-o", dir / "out"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  // With --force the old content is gone and only the archive's entry remains.
  EXPECT_EQ(Tree(dir / "out"), std::vector<std::string>{"new.txt"});

  // An empty folder is simply used; a file in the way is not replaced.
  WriteFile(dir / "empty/x", "");
  unlink((dir / "empty/x").c_str());
  EXPECT_EQ(Pbo({"unpack", dir / "a.pbo", "-o", dir / "empty"}).status, 0);
  EXPECT_EQ(Tree(dir / "empty"), std::vector<std::string>{"new.txt"});
  WriteFile(dir / "file", "not a folder");
  const Result file = Pbo({"unpack", "-f", dir / "a.pbo", "-o", dir / "file"});
  EXPECT_EQ(file.status, 1);
  // Even with -f a file in the way is neither replaced nor changed.
  EXPECT_EQ(ReadFile(dir / "file"), "not a folder");
  for (const char* odd : {".", ".."}) {
    // Run from dir, "." is the folder holding the archive and ".." holds that folder, so both are
    // refused even with -f.
    const Result r = Pbo({"unpack", "-f", "a.pbo", "-o", odd}, dir.path());
    EXPECT_EQ(r.status, 1) << odd;
  }
  EXPECT_TRUE(Exists(dir / "a.pbo"));
}

TEST(Unpack, AnUnsafeNameRefusesTheWholeArchiveBeforeAnythingIsWritten) {
  // Names that climb out, start at a root or a drive, use a device name or a colon, or have an
  // empty part.
  for (const char* name : {"..\\escape.txt", "a\\..\\..\\escape.txt", "\\root.txt",
                           "C:\\drive.txt", "con.txt", "a:stream", "tex\\\\double"}) {
    ScratchFolder dir;
    WriteFile(dir / "a.pbo", BuildArchive({Stored("fine.txt", "fine"), Stored(name, "bad")}));
    WriteFile(dir / "a/old.txt", "old");
    const Result r = Pbo({"unpack", "--force", dir / "a.pbo"});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find(std::string(name) + ": unsafe entry name: "), std::string::npos)
        << r.err;
    // Neither the fine entry was written nor the old folder replaced, although --force was given.
    EXPECT_EQ(Tree(dir.path()), (std::vector<std::string>{"a.pbo", "a/", "a/old.txt"})) << name;
  }
}

TEST(Unpack, ChecksumMismatchesAreEachReportedWithEveryFileWritten) {
  ScratchFolder dir;
  TestEntry first = Literal("one.txt", "abc");
  // The four last bytes hold the checksum, low byte first: flipping bit 0 of its lowest byte turns
  // 294 into 295.
  first.data[first.data.size() - 4] ^= 1;
  TestEntry second = Literal("sub\\two.txt", "xyz");
  // Flipping the top bit of the highest byte adds 2^31: 363 + 2147483648 = 2147484011.
  second.data[second.data.size() - 1] ^= 0x80;
  TestEntry third = Literal("three.txt", "third");
  third.data_size += 2;  // a data size that is wrong, which decoding ignores
  WriteFile(dir / "a.pbo",
            BuildArchive({first, Stored("fine.txt", "fine"), second, third,
                          Literal("four.txt", "four")}));
  const std::string archive = dir / "a.pbo";
  // One and three threads must report the mismatches in the same order, the order of the archive.
  for (const char* jobs : {"1", "3"}) {
    const Result r = Pbo({"unpack", "-f", "-j", jobs, archive});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(Lines(r.err),
              (std::vector<std::string>{
                  "pbo: " + archive + ": one.txt: checksum mismatch (stored 295, computed 294)",
                  "pbo: " + archive + ": sub\\two.txt: checksum mismatch (stored 2147484011, "
                                      "computed 363)"}))
        << jobs;
    // A mismatch is only reported; each file is still written with its decoded bytes.
    EXPECT_EQ(ReadFile(dir / "a/one.txt"), "abc");
    EXPECT_EQ(ReadFile(dir / "a/fine.txt"), "fine");
    EXPECT_EQ(ReadFile(dir / "a/sub/two.txt"), "xyz");
    EXPECT_EQ(ReadFile(dir / "a/three.txt"), "third");
    EXPECT_EQ(ReadFile(dir / "a/four.txt"), "four");
  }
}

TEST(Unpack, DamagedDataIsReportedWithTheEntry) {
  ScratchFolder dir;
  std::vector<uint8_t> cut = BuildArchive({Stored("a.txt", "whole"), Stored("b.txt", "0123")});
  // Removing the last two bytes leaves b.txt two bytes short while a.txt stays whole.
  cut.resize(cut.size() - 2);
  WriteFile(dir / "cut.pbo", cut);
  WriteFile(dir / "broken.pbo",
            BuildArchive({Literal("a.txt", "whole"),
                          Compressed("b.bin", 3, {0x00, 0x00, 0x00, 0, 0, 0, 0}),
                          Literal("c.txt", "never")}));
  // The description comes from the decoder, so the expected message follows its wording.
  const std::string zero_distance =
      pbo::DescribeDecodeStatus(pbo::DecodeStatus::kZeroDistance);
  for (const char* jobs : {"1", "3"}) {
    for (const char* name : {"cut", "broken"}) {
      const std::string archive = dir / (std::string(name) + ".pbo");
      const Result r = Pbo({"unpack", "-f", "-j", jobs, archive});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "pbo: " + archive + ": b" +
                           (name == std::string("cut")
                                ? ".txt: damaged entry: archive ends before the end of its data\n"
                                : ".bin: damaged entry: " + zero_distance + "\n"))
          << jobs;
      // Entries before the damaged one are written in full.
      EXPECT_EQ(ReadFile(dir / (std::string(name) + "/a.txt")), "whole");
      // Nothing after a damaged entry is written, even with three threads.
      EXPECT_FALSE(Exists(dir / (std::string(name) + "/c.txt")));
    }
  }
}

TEST(Unpack, AnArchiveInsideTheFolderItReplacesSurvives) {
  ScratchFolder dir;
  const std::vector<uint8_t> archive =
      BuildArchive({Stored("x.txt", "x"), Stored("other.txt", "o")});
  WriteFile(dir / "work/a.pbo", archive);
  WriteFile(dir / "work/stale.txt", "stale");
  const Result r = Pbo({"unpack", "--force", dir / "work/a.pbo", "-o", dir / "work"});
  EXPECT_EQ(r.status, 0) << r.err;
  // --force replaced the folder, removing stale.txt, yet the archive it was reading stays.
  EXPECT_EQ(Tree(dir / "work"), (std::vector<std::string>{"a.pbo", "other.txt", "x.txt"}));
  EXPECT_EQ(ReadFile(dir / "work/a.pbo"), std::string(archive.begin(), archive.end()));

  // An entry of the archive's own name cannot write over it while it is read.
  const std::vector<uint8_t> self = BuildArchive({Stored("a.pbo", "not an archive")});
  WriteFile(dir / "self/a.pbo", self);
  const Result own = Pbo({"unpack", "--force", dir / "self/a.pbo", "-o", dir / "self"});
  // Creating that file fails, the run ends with status 1 and the archive keeps its bytes.
  EXPECT_EQ(own.status, 1);
  EXPECT_NE(own.err.find(": cannot create file"), std::string::npos) << own.err;
  EXPECT_EQ(ReadFile(dir / "self/a.pbo"), std::string(self.begin(), self.end()));
}

}  // namespace
}  // namespace cli_test
