// Runs the built pbo as a process, as a shell would, in scratch folders on
// the disk: exit status and both output streams, or standard error on a
// pseudo-terminal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "support/scratch_folder.h"

namespace cli_test {

// The archive builder's names, which the tests of every command use to make
// their archives.
using pbo_test::BuildArchive;
using pbo_test::Compressed;
using pbo_test::Literal;
using pbo_test::SplitArchive;
using pbo_test::Stored;
using pbo_test::TestEntry;

struct Result {
  int status = -1;  // exit status; -1 when the program did not exit normally
  std::string out;  // standard output
  std::string err;  // standard error
};

// Runs pbo with `args` in the folder `cwd` (the test's own when empty), TZ
// set to `tz` (UTC when empty).
Result Pbo(const std::vector<std::string>& args, const std::string& cwd = "",
           const std::string& tz = "UTC");

// Runs pbo with standard error on a pseudo-terminal (standard output to a
// pipe). @return what the terminal received in `err`.
Result PboOnTerminal(const std::vector<std::string>& args);

// A fresh folder for one test, "pbo-cli-..." below the temporary folder.
class ScratchFolder : public pbo_test::ScratchFolder {
 public:
  ScratchFolder() : pbo_test::ScratchFolder("pbo-cli-") {}
};

// Writes a file, making its folders; sets its modification time when
// `mtime` is not -1 (seconds since 1970 UTC).
void WriteFile(const std::string& path, const std::string& content,
               int64_t mtime = -1);
void WriteFile(const std::string& path, const std::vector<uint8_t>& content,
               int64_t mtime = -1);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
int64_t ModificationTime(const std::string& path);
// Every path below `root`, sorted: files as "a/b", folders as "a/".
std::vector<std::string> Tree(const std::string& root);
// The lines of a text, each without its line end.
std::vector<std::string> Lines(const std::string& text);

}  // namespace cli_test
