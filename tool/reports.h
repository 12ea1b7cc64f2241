// What the tool tells the user on standard error while a command runs, and
// what it has counted: errors, checksum mismatches, progress.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "terminal.h"

namespace pbo_tool {

class Reports {
 public:
  explicit Reports(Terminal& terminal) : terminal_(terminal) {}

  // The archive (as shown to the user) that entry names in the library's
  // messages belong to.
  void set_archive(const std::string& archive) { archive_ = archive; }
  // Where the system's words for a failure come from: given a path in the
  // library's form, the text of the latest failure on it, or "".
  void set_failure_source(std::function<std::string(const std::string&)> source) {
    failure_source_ = std::move(source);
  }

  // The system's words for the latest failure on `path` (library form), or
  // "" when there are none.
  std::string FailureText(const std::string& path) {
    return failure_source_ ? failure_source_(path) : std::string();
  }

  // One of the library's error-box texts, told as one line.
  void LibraryBox(const std::string& text);
  // A line of the tool's own: "pbo: " + text.
  void Error(const std::string& text);
  void Progress(int64_t done, int64_t total) { terminal_.Progress(done, total); }
  void ClearProgress() { terminal_.ClearProgress(); }

  int errors() const { return errors_; }
  int checksum_mismatches() const { return checksum_mismatches_; }

 private:
  Terminal& terminal_;
  std::string archive_;
  std::function<std::string(const std::string&)> failure_source_;
  int errors_ = 0;
  int checksum_mismatches_ = 0;
};

}  // namespace pbo_tool
