// The command line: wrong usage gives one line on standard error and status
// 2; help and version go to standard output with status 0.
#include <gtest/gtest.h>

#include "cli_harness.h"

namespace cli_test {
namespace {

// Each case must give status 2, nothing on standard output and one line on standard error that
// starts with "pbo: " and holds the phrase.
TEST(Usage, WrongUsageIsOneLineAndStatusTwo) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{}, "no command given"},
      {{"frobnicate"}, "unknown command 'frobnicate'"},
      {{"--frob"}, "unknown option '--frob'"},
      {{"list"}, "missing operand; usage: pbo list ARCHIVE"},
      {{"list", "a.pbo", "b.pbo"}, "unexpected operand 'b.pbo'"},
      {{"list", "--force", "a.pbo"}, "unknown option '--force' for 'list'"},
      {{"cat", "a.pbo"}, "missing operand; usage: pbo cat ARCHIVE ENTRY"},
      {{"unpack", "a.pbo", "-o"}, "option '-o' needs a value"},
      {{"unpack", "a.pbo", "--output="}, "option '--output' needs a value"},
      {{"pack", "src", "--compress=yes"}, "option '--compress' takes no value"},
      {{"pack", "src", "-j", "0"}, "threads from 1 to 1024, not '0'"},
      {{"verify", "a.pbo", "--jobs=two"}, "threads from 1 to 1024, not 'two'"},
      {{"verify", "a.pbo", "-qx"}, "unknown option '-x' for 'verify'"},
  };
  for (const Case& c : cases) {
    const Result r = Pbo(c.args);
    EXPECT_EQ(r.status, 2) << c.says;
    EXPECT_EQ(r.out, "");
    ASSERT_EQ(Lines(r.err).size(), 1u) << r.err;
    // rfind from position 0 succeeds only on a match at the start.
    EXPECT_EQ(r.err.rfind("pbo: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

// An archive of just the ending entry, whose name starts with a dash.
TEST(Usage, OptionsMayComeAnywhereAndDoubleDashEndsThem) {
  ScratchFolder dir;
  // Twenty-one zero bytes are only the ending entry.
  WriteFile(dir / "-odd.pbo", std::string(21, '\0'));  // no entries
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"list", "--json", "--", "-odd.pbo"}, 0},
      {{"list", "./-odd.pbo", "--json"}, 0},
      {{"list", "-odd.pbo"}, 2},  // read as options
      {{"verify", "-qj1", "./-odd.pbo"}, 0},
      {{"verify", "./-odd.pbo", "-q", "--jobs", "3"}, 0},
  };
  for (const Case& c : cases) {
    const Result r = Pbo(c.args, dir.path());
    EXPECT_EQ(r.status, c.status) << c.args.back() << ": " << r.err;
    // Only list prints something for an empty archive; verify's output is not checked.
    if (c.args[0] == "list" && c.status == 0) {
      EXPECT_EQ(r.out, "[]\n");
    }
  }
}

TEST(Usage, HelpAndVersionGoToStandardOutput) {
  const Result version = Pbo({"--version"});
  EXPECT_EQ(version.status, 0);
  // The expected version comes from the build's PBO_PROJECT_VERSION, so it follows the project's
  // version.
  EXPECT_EQ(version.out, std::string("pbo ") + PBO_PROJECT_VERSION + "\n");

  const Result help = Pbo({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* command : {"list", "unpack", "pack", "verify", "cat"}) {
    // Each command must appear in the help at the start of a line, indented by two spaces and
    // followed by a space.
    EXPECT_NE(help.out.find(std::string("\n  ") + command + " "), std::string::npos)
        << command;
    for (const char* form : {"--help", "-h"}) {
      const Result own = Pbo({command, form});
      EXPECT_EQ(own.status, 0);
      EXPECT_EQ(own.out.rfind(std::string("usage: pbo ") + command + " ", 0), 0u)
          << own.out;
      EXPECT_EQ(own.err, "");
    }
  }
  // "help pack" must print the same text as "pack --help".
  EXPECT_EQ(Pbo({"help", "pack"}).out, Pbo({"pack", "--help"}).out);
}

}  // namespace
}  // namespace cli_test
