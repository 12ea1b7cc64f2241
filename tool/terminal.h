// Standard error of the tool: error lines and, where standard error is a
// terminal, one progress line redrawn in place and cleared at the end.
#pragma once
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace pbo_tool {

class Terminal {
 public:
  // `show_progress`: whether a progress line may be drawn at all.
  Terminal(std::FILE* err, bool show_progress);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Writes "pbo: " + text and a line end, taking the progress line away
  // first (it comes back with the next progress report).
  void Error(const std::string& text);
  // Shows `done` of `total` bytes: percentage, both counts and the rate
  // since the first report. Redrawn when the percentage changes or 100 ms
  // have passed, so a fast run does not spend its time drawing.
  void Progress(int64_t done, int64_t total);
  // Takes the progress line away, if one is shown.
  void ClearProgress();

 private:
  using Clock = std::chrono::steady_clock;

  std::FILE* err_;
  bool show_progress_;
  bool started_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
  int64_t last_percent_ = -1;
  size_t shown_width_ = 0;  // characters of the line on screen, 0: none
};

// "12.3 MiB": a byte count in binary units, one decimal from KiB on.
std::string FormatBytes(int64_t bytes);

// The text of a progress line: "  42 %  75.3 MiB of 180.0 MiB  95.1 MiB/s"
// (the rate only when `seconds` is above 0).
std::string ProgressText(int64_t done, int64_t total, double seconds);

}  // namespace pbo_tool
