/*
 * Turns microsecond counts since the Unix epoch into fixed-width UTC text, and reads the system
 * clock in the same unit. The two public formatters share one writer and differ only in the offset
 * suffix.
 */
#include "time_format.h"

#include <chrono>
#include <cstdio>

namespace quibly {
namespace {

std::string format_utc(std::int64_t micros, const char* offset) {
  using namespace std::chrono;
  const sys_time<microseconds> instant{microseconds{micros}};
  // Flooring rounds toward the past, so times before the epoch still get a non-negative time of
  // day: -1 gives 1969-12-31T23:59:59.999999.
  const auto day = floor<days>(instant);
  const year_month_day date{day};
  const hh_mm_ss<microseconds> time{instant - day};
  char text[48];
  // Subseconds are microseconds, printed as six zero-padded digits: 90061000001 gives
  // 1970-01-02T01:01:01.000001.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld%s",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<long long>(time.subseconds().count()), offset);
  return text;
}

}  // namespace

std::int64_t now_micros() {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::string format_timestamp(std::int64_t micros) {
  return format_utc(micros, "+00:00");
}

std::string format_commit_timestamp(std::int64_t micros) {
  return format_utc(micros, "Z");
}

}  // namespace quibly
