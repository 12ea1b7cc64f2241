// pbo verify: a sound archive gives one summary line and status 0; each
// kind of damage is listed with the entry it concerns, status 1.
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "core/lzss_decode.h"

namespace cli_test {
namespace {

// Takes the archive by value and adds the characters of `more` as raw bytes, so "junk" puts 4
// bytes after the last entry's data.
std::vector<uint8_t> Append(std::vector<uint8_t> bytes, const std::string& more) {
  bytes.insert(bytes.end(), more.begin(), more.end());
  return bytes;
}

// Drops the last `less` bytes of the archive; `less` must not exceed its size.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t less) {
  bytes.resize(bytes.size() - less);
  return bytes;
}

// Builds a three-entry archive plus a 46-byte product block (zero except ten characters at offset
// 34) and expects verify to accept it under both job counts.
TEST(Verify, SoundArchiveGivesOneSummaryLine) {
  ScratchFolder dir;
  // The block goes to BuildArchive alongside the entries; its text is used as it stands.
  std::vector<uint8_t> product(46, 0);
  std::copy_n("Vavoziveve", 10, product.begin() + 34);
  WriteFile(dir / "a.pbo", BuildArchive({Stored("a.txt", "hello"),
                                         Literal("b\\c.txt", "compressed text"),
                                         Compressed("empty", 0, {})},
                                        product));
  for (const char* jobs : {"1", "2"}) {
    const Result r = Pbo({"verify", "-j", jobs, dir / "a.pbo"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The 20 bytes of content are 5 for "hello", 15 for "compressed text" and 0 for the empty
    // entry; "2 compressed" counts the Literal and Compressed entries, not the Stored one.
    EXPECT_EQ(r.out, dir / "a.pbo" + ": ok, 3 entries (2 compressed), 20 bytes of content\n");
    EXPECT_EQ(r.err, "");
  }
}

// Each case runs with one and with two jobs, and both must report the same problems in the same
// order.
TEST(Verify, EachProblemIsListedWithItsEntry) {
  TestEntry bad_sum = Literal("bad.txt", "abc");
  // Flipping bit 0 of the fourth-last data byte is reported as "stored 295, computed 294".
  bad_sum.data[bad_sum.data.size() - 4] ^= 1;
  TestEntry wrong_size = Literal("sized.txt", "abc");
  // The header now claims 99 bytes while the entry's data takes 8, which verify reports as a size
  // mismatch.
  wrong_size.data_size = 99;
  // The expected decode messages come from the decoder's own descriptions, so these cases follow
  // any change in that wording.
  const std::string zero_distance =
      pbo::DescribeDecodeStatus(pbo::DecodeStatus::kZeroDistance);
  const std::string truncated =
      pbo::DescribeDecodeStatus(pbo::DecodeStatus::kTruncatedData);
  struct Case {
    const char* what;
    std::vector<uint8_t> archive;
    std::vector<std::string> problems;  // after "pbo: <archive>: "
  } cases[] = {
      {"checksum", BuildArchive({Stored("a", "x"), bad_sum, Stored("b", "y")}),
       {"bad.txt: checksum mismatch (stored 295, computed 294)"}},
      {"data size of a compressed entry", BuildArchive({wrong_size, Stored("b", "y")}),
       {"sized.txt: data size says 99 bytes, the data takes 8"}},
      {"bytes after the data", Append(BuildArchive({Stored("a", "x")}), "junk"),
       {"4 bytes after the last entry's data"}},
      {"stored data cut", Cut(BuildArchive({Stored("a", "x"), Stored("b", "0123")}), 2),
       {"b: damaged entry: archive ends before the end of its data"}},
      {"compressed data cut", Cut(BuildArchive({Literal("c", "0123456789"), Stored("d", "")}), 10),
       {"c: damaged entry: " + truncated, "1 entry after it not checked"}},
      {"damaged groups",
       BuildArchive({Compressed("z", 3, {0x00, 0x00, 0x00, 0, 0, 0, 0}), Stored("e", "")}),
       {"z: damaged entry: " + zero_distance, "1 entry after it not checked"}},
      {"hostile name", BuildArchive({Stored("..\\evil.txt", "x"), Stored("a:b", "y")}),
       {"..\\evil.txt: unsafe entry name: name has a \".\" or \"..\" part",
        "a:b: unsafe entry name: name has a character that is not allowed"}},
      {"header cut", Cut(BuildArchive({Stored("a.txt", "x")}), 12),
       {"header table ends before its last entry"}},
      {"several", Append(BuildArchive({bad_sum}), "!"),
       {"bad.txt: checksum mismatch (stored 295, computed 294)",
        "1 byte after the last entry's data"}},
  };
  // A fresh scratch folder for each case and job count keeps one run's file from affecting the
  // next.
  for (const Case& c : cases) {
    for (const char* jobs : {"1", "2"}) {
      ScratchFolder dir;
      const std::string archive = dir / "a.pbo";
      WriteFile(archive, c.archive);
      const Result r = Pbo({"verify", "-j", jobs, archive});
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.out, "");
      std::vector<std::string> expected;
      // Each problem is prefixed with "pbo: <archive>: ", and a final count line follows: one
      // problem gives "1 problem", and the "several" case gives "2 problems".
      for (const std::string& p : c.problems) expected.push_back("pbo: " + archive + ": " + p);
      expected.push_back("pbo: " + archive + ": " + std::to_string(c.problems.size()) +
                         (c.problems.size() == 1 ? " problem" : " problems"));
      EXPECT_EQ(Lines(r.err), expected) << c.what << " with -j " << jobs;
    }
  }
}

}  // namespace
}  // namespace cli_test
