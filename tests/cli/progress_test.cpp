// The progress line: on a terminal it is redrawn in place and cleared at the
// end; with --quiet, or when standard error is not a terminal, there is none.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace cli_test {
namespace {

// A tree of 40 files of 256 KiB, so that the percentage moves many times.
void MakeTree(const std::string& root) {
  std::string content(256 * 1024, 'x');
  for (int i = 0; i < 40; ++i) {
    content[static_cast<size_t>(i)] = static_cast<char>('a' + i % 26);
    WriteFile(root + "/f" + std::to_string(100 + i), content);
  }
}

TEST(Progress, OnATerminalTheLineIsRedrawnInPlaceAndClearedAtTheEnd) {
  ScratchFolder dir;
  MakeTree(dir / "src");
  const std::vector<std::vector<std::string>> runs = {
      {"pack", dir / "src", "-o", dir / "a.pbo", "--compress"},
      {"verify", dir / "a.pbo"},
      {"unpack", dir / "a.pbo", "-o", dir / "out"},
  };
  for (const auto& args : runs) {
    const Result r = PboOnTerminal(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    const std::string& t = r.err;
    ASSERT_FALSE(t.empty()) << args[0];
    // Every draw starts at the line's beginning; no line is ever ended.
    EXPECT_EQ(t[0], '\r') << args[0];
    EXPECT_EQ(t.find('\n'), std::string::npos) << args[0];
    EXPECT_NE(t.find("100 %  "), std::string::npos) << args[0];
    EXPECT_NE(t.find(" of "), std::string::npos) << args[0];
    EXPECT_NE(t.find(" %  "), t.rfind(" %  ")) << args[0] << ": drawn more than once";
    // The last thing written wipes the line: spaces, back to its start.
    const size_t wipe = t.rfind('\r', t.size() - 2);
    ASSERT_NE(wipe, std::string::npos);
    EXPECT_EQ(t.back(), '\r');
    EXPECT_EQ(t.substr(wipe + 1, t.size() - wipe - 2),
              std::string(t.size() - wipe - 2, ' '))
        << args[0];
  }
}

TEST(Progress, NoneWithQuietOrWhenStandardErrorIsNotATerminal) {
  ScratchFolder dir;
  MakeTree(dir / "src");
  EXPECT_EQ(PboOnTerminal({"pack", "-q", dir / "src"}).err, "");
  EXPECT_EQ(PboOnTerminal({"verify", "--quiet", dir / "src.pbo"}).err, "");
  EXPECT_EQ(Pbo({"unpack", dir / "src.pbo", "-o", dir / "out"}).err, "");
}

}  // namespace
}  // namespace cli_test
