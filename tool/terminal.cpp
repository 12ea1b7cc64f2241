/*
 * Writes error lines and one in-place progress line to a stream, keeping the drawn width so that a
 * shorter line can be padded and a shown line wiped. Error and the destructor clear the progress
 * line first, so an error never lands in its middle.
 */
#include "terminal.h"

namespace pbo_tool {

Terminal::Terminal(std::FILE* err, bool show_progress)
    : err_(err), show_progress_(show_progress) {}

Terminal::~Terminal() { ClearProgress(); }

void Terminal::Error(const std::string& text) {
  ClearProgress();
  std::fprintf(err_, "pbo: %s\n", text.c_str());
  std::fflush(err_);
}

void Terminal::Progress(int64_t done, int64_t total) {
  if (!show_progress_) return;
  const Clock::time_point now = Clock::now();
  // The rate counts from the first report, not from construction.
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  // A total of 0 or less reads as 100 percent, which also avoids dividing by zero.
  const int64_t percent = total > 0 ? done * 100 / total : 100;
  // Drawing is skipped only when nothing new would show: the same percent, a line already on
  // screen, and under 100 ms since the last draw.
  if (percent == last_percent_ && shown_width_ > 0 &&
      now - last_draw_ < std::chrono::milliseconds(100)) {
    return;
  }
  last_percent_ = percent;
  last_draw_ = now;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  std::string line = ProgressText(done, total, seconds);
  const size_t width = line.size();
  // Spaces over what a longer earlier line left on screen.
  if (width < shown_width_) line.append(shown_width_ - width, ' ');
  std::fprintf(err_, "\r%s", line.c_str());
  std::fflush(err_);
  shown_width_ = width > shown_width_ ? width : shown_width_;
}

void Terminal::ClearProgress() {
  if (shown_width_ == 0) return;
  std::fprintf(err_, "\r%s\r", std::string(shown_width_, ' ').c_str());
  std::fflush(err_);
  shown_width_ = 0;
  // With the percent reset, the next report draws even if its percent is the same as before.
  last_percent_ = -1;
}

std::string FormatBytes(int64_t bytes) {
  static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
  if (bytes < 1024) return std::to_string(bytes) + " B";
  double value = static_cast<double>(bytes) / 1024;
  size_t unit = 0;
  // The unit stops at TiB; for example 1536 bytes gives 1.5 below 1024, so "1.5 KiB".
  while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, kUnits[unit]);
  return text;
}

std::string ProgressText(int64_t done, int64_t total, double seconds) {
  const int64_t percent = total > 0 ? done * 100 / total : 100;
  char head[16];
  std::snprintf(head, sizeof head, "%3d %%", static_cast<int>(percent));
  std::string line = head;
  line += "  " + FormatBytes(done) + " of " + FormatBytes(total);
  if (seconds > 0) {
    const double rate = static_cast<double>(done) / seconds;
    line += "  " + FormatBytes(static_cast<int64_t>(rate)) + "/s";
  }
  return line;
}

}  // namespace pbo_tool
