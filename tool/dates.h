// Calendar dates of archive time stamps, computed without the C library's
// time functions so that the tool prints the same on every system.
#pragma once
#include <cstdint>
#include <string>

namespace pbo_tool {

struct CivilTime {
  int64_t year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The proleptic Gregorian date and time of day `seconds` after
// 1970-01-01 00:00:00 (negative: before it), without leap seconds.
CivilTime CivilFromSeconds(int64_t seconds);

// "YYYY-MM-DD HH:MM:SS" of a time stamp read as seconds since 1970 UTC.
std::string FormatStamp(int32_t stamp);

}  // namespace pbo_tool
