// The platform under the tool's commands: the system's files, folders and
// times, with the library's reports going to the terminal instead of
// windows: error boxes become error lines, progress points the progress
// line. Nothing pumps messages; a console program has none to keep moving.
#pragma once
#include <memory>
#include <utility>

#include "reports.h"
#include "workflow/platform.h"

namespace pbo_tool {

template <class Base>
class ReportingPlatform final : public Base {
 public:
  template <class... Args>
  explicit ReportingPlatform(Reports& reports, Args&&... args)
      : Base(std::forward<Args>(args)...), reports_(reports) {}

  void SetProgressRange(int, int) override {}
  void SetProgressPos(int) override {}
  void SetProgressText(const std::string&) override {}
  void PumpMessages() override {}
  void ErrorBox(const std::string& text) override { reports_.LibraryBox(text); }
  void ProgressBytes(int64_t done, int64_t total) override {
    reports_.Progress(done, total);
  }

 private:
  Reports& reports_;
};

// The platform of this system, reporting to `reports` (which it also tells
// where the system's words for failures come from).
std::unique_ptr<pbo::Platform> MakeToolPlatform(Reports& reports);

// Sets the standard streams up for the tool: binary output on Windows, so
// that "pbo cat" writes an entry's bytes unchanged.
void PrepareStandardStreams();

// True when standard error is a terminal (a console on Windows).
bool StandardErrorIsTerminal();

// The working folder in the library's form; empty if it cannot be had.
std::string CurrentFolder();

}  // namespace pbo_tool
