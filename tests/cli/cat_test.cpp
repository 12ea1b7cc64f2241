// pbo cat: one entry's bytes to standard output, found past stored and
// compressed entries, and the failures that give status 1.
#include <gtest/gtest.h>

#include "cli_harness.h"
#include "core/lzss_decode.h"
#include "core/lzss_encode.h"

namespace cli_test {
namespace {

// Content with every byte value, line ends and zeros among them.
std::string Binary() {
  // Building from the literal stops at its first zero byte, so the string starts as the 11 bytes
  // "line\r\nnext\n" and resize(16) pads it with five zeros.
  std::string s = "line\r\nnext\n\0\0end";
  s.resize(16);
  // 7 is odd, so i * 7 modulo 256 passes through all 256 byte values once per 256 steps; the 512
  // steps give each value twice.
  for (int i = 0; i < 512; ++i) s += static_cast<char>(i * 7);
  return s;
}

// Compresses the content with the library's own encoder and records its uncompressed length, so
// cat is expected to print just `content`.
TestEntry Encoded(const std::string& name, const std::string& content) {
  return Compressed(name, static_cast<int32_t>(content.size()),
                    pbo::CompressBlock(reinterpret_cast<const uint8_t*>(content.data()),
                                       content.size()));
}

TEST(Cat, WritesTheEntryBytesUnchangedWhicheverSeparatorOrCase) {
  ScratchFolder dir;
  const std::string binary = Binary();
  // The last entry has stored, compressed, literal and empty entries before it, so cat must step
  // over each of them to reach it.
  WriteFile(dir / "a.pbo", BuildArchive({Stored("first.txt", "one"),
                                         Encoded("tex\\Big.bin", binary + binary),
                                         Literal("tex\\lit.txt", "literal"),
                                         Compressed("empty", 0, {}),
                                         Stored("dir\\stored.bin", binary)}));
  struct Case {
    const char* entry;
    std::string content;
  } cases[] = {
      {"first.txt", "one"},
      {"tex/Big.bin", binary + binary},
      {"tex\\Big.bin", binary + binary},
      {"TEX/big.BIN", binary + binary},  // no exact match: case is not minded
      {"tex/lit.txt", "literal"},
      {"empty", ""},
      {"dir/stored.bin", binary},
  };
  for (const Case& c : cases) {
    const Result r = Pbo({"cat", dir / "a.pbo", c.entry});
    EXPECT_EQ(r.status, 0) << c.entry << ": " << r.err;
    EXPECT_EQ(r.out, c.content) << c.entry;
    EXPECT_EQ(r.err, "");
  }
}

// "name" exists twice and the later entry wins; "NAME" has no exact match, and its case-blind
// match also gives "second", the last of the three.
TEST(Cat, ExactNameWinsOverOneDifferingInCaseAndTheLastOfTwoEqualNames) {
  ScratchFolder dir;
  WriteFile(dir / "a.pbo", BuildArchive({Stored("Name", "upper"), Stored("name", "first"),
                                         Stored("name", "second")}));
  EXPECT_EQ(Pbo({"cat", dir / "a.pbo", "name"}).out, "second");
  EXPECT_EQ(Pbo({"cat", dir / "a.pbo", "Name"}).out, "upper");
  EXPECT_EQ(Pbo({"cat", dir / "a.pbo", "NAME"}).out, "second");
}

TEST(Cat, FailuresNameTheEntryAndGiveStatusOne) {
  ScratchFolder dir;
  TestEntry bad_sum = Literal("bad.txt", "abc");
  // The flipped bit is what separates the stored 295 from the computed 294 in the expected
  // message.
  bad_sum.data[bad_sum.data.size() - 4] ^= 1;  // stored checksum off by one
  // A back reference of distance 0 as the first item.
  TestEntry broken = Compressed("broken.bin", 3, {0x00, 0x00, 0x00});
  // after.txt lies behind the broken entry, so cat cannot reach it and reports the broken one
  // instead, as the third case expects.
  WriteFile(dir / "a.pbo", BuildArchive({bad_sum, broken, Stored("after.txt", "x")}));
  std::vector<uint8_t> cut = BuildArchive({Stored("cut.txt", "0123456789")});
  // Dropping the last 4 bytes leaves 6 of the 10 content bytes; cat still writes "012345" before
  // it reports the cut.
  cut.resize(cut.size() - 4);
  WriteFile(dir / "cut.pbo", cut);
  const std::string kZeroDistance =
      pbo::DescribeDecodeStatus(pbo::DecodeStatus::kZeroDistance);
  const std::string a = dir / "a.pbo";
  const std::string c = dir / "cut.pbo";
  struct Case {
    std::string archive;
    const char* entry;
    std::string out;
    std::string err;
  } cases[] = {
      // The content is written, then the mismatch told.
      {a, "bad.txt", "abc", a + ": bad.txt: checksum mismatch (stored 295, computed 294)"},
      {a, "broken.bin", "", a + ": broken.bin: damaged entry: " + kZeroDistance},
      {a, "after.txt", "", a + ": broken.bin: damaged entry: " + kZeroDistance},
      {a, "missing.txt", "", a + ": no entry 'missing.txt'"},
      {c, "cut.txt", "012345",
       c + ": cut.txt: damaged entry: archive ends before the end of its data"},
  };
  // Each failure gives status 1, whatever was written before it, and one error line prefixed "pbo:
  // ".
  for (const Case& k : cases) {
    const Result r = Pbo({"cat", k.archive, k.entry});
    EXPECT_EQ(r.status, 1) << k.entry;
    EXPECT_EQ(r.out, k.out) << k.entry;
    EXPECT_EQ(r.err, "pbo: " + k.err + "\n");
  }
}

}  // namespace
}  // namespace cli_test
