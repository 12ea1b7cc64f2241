#include "dates.h"

#include <cstdio>

namespace pbo_tool {

// Days to civil date after Howard Hinnant's days_from_civil inverse: eras of
// 400 years (146097 days) starting on March 1st, so the leap day falls last.
CivilTime CivilFromSeconds(int64_t seconds) {
  int64_t days = seconds / 86400;
  int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    days -= 1;
  }
  days += 719468;  // from 1970-01-01 to 0000-03-01
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;                              // 0..146096
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);          // 0..365
  const int64_t mp = (5 * doy + 2) / 153;                               // 0..11, from March
  CivilTime t;
  t.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  t.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  return t;
}

std::string FormatStamp(int32_t stamp) {
  const CivilTime t = CivilFromSeconds(stamp);
  char text[48];
  // A 32-bit stamp lies between the years 1901 and 2038.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d",
                static_cast<int>(t.year), t.month, t.day, t.hour, t.minute,
                t.second);
  return text;
}

}  // namespace pbo_tool
