/*
 * Turns byte counts into the shared progress bar position (0..1000) and percent label, then pumps
 * the caller's message queue.
 */
#include "workflow/progress.h"

#include <string>

namespace pbo {

int64_t ScaledFloor(int64_t a, int64_t b, int64_t c) {
  int64_t n = a * b;
  int64_t q = n / c;
  // Division truncates toward zero, so a nonzero remainder with opposite signs needs one
  // subtracted: -7 / 2 gives -3, floored to -4.
  if ((n % c != 0) && ((n < 0) != (c < 0))) q -= 1;
  return q;
}

namespace {

int64_t Clamp(int64_t value, int64_t high) {
  return value < 0 ? 0 : value > high ? high : value;
}

}  // namespace

void ProgressPoint(Platform& platform, int64_t done, int64_t total) {
  int64_t bar = 1000;
  int64_t percent = 100;
  if (total != 0) {
    bar = Clamp(ScaledFloor(done, 1000, total), 1000);
    percent = Clamp(ScaledFloor(done, 100, total), 100);
  }
  platform.SetProgressPos(static_cast<int>(bar));
  platform.SetProgressText(std::to_string(percent) + " %");
  platform.PumpMessages();
}

}  // namespace pbo
