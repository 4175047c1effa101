// UTC ISO 8601 texts, the microsecond wall clock and the steady clocks.
#include "util/time.h"

#include <fmt/format.h>

namespace mq::util::time {

CivilTime civil_utc(SystemTime at) {
  using namespace std::chrono;
  const auto since_epoch = std::max(at.time_since_epoch(), SystemTime::duration::zero());
  const auto whole_days = floor<days>(since_epoch);
  const year_month_day date{sys_days{whole_days}};
  const hh_mm_ss clock_time{floor<milliseconds>(since_epoch - whole_days)};
  return CivilTime{
      .year = static_cast<int>(date.year()),
      .month = static_cast<unsigned>(date.month()),
      .day = static_cast<unsigned>(date.day()),
      .hour = static_cast<unsigned>(clock_time.hours().count()),
      .minute = static_cast<unsigned>(clock_time.minutes().count()),
      .second = static_cast<unsigned>(clock_time.seconds().count()),
      .millisecond = static_cast<unsigned>(clock_time.subseconds().count()),
  };
}

std::string iso8601_seconds(SystemTime at) {
  const CivilTime t = civil_utc(at);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", t.year, t.month, t.day, t.hour,
                     t.minute, t.second);
}

std::string now_iso8601() { return iso8601_seconds(std::chrono::system_clock::now()); }

std::string iso8601_millis_unzoned(SystemTime at) {
  const CivilTime t = civil_utc(at);
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second, t.millisecond);
}

std::int64_t wall_clock_micros() {
  using namespace std::chrono;
  const auto micros = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  return std::max<std::int64_t>(micros, 0);
}

SteadyTime SteadyClock::now() const { return std::chrono::steady_clock::now(); }

const Clock& steady_clock() {
  static const SteadyClock clock;
  return clock;
}

SteadyTime FakeClock::now() const {
  std::lock_guard lock(m_mutex);
  return m_now;
}

void FakeClock::advance(std::chrono::nanoseconds step) {
  std::lock_guard lock(m_mutex);
  m_now += step;
}

void FakeClock::set(SteadyTime at) {
  std::lock_guard lock(m_mutex);
  m_now = at;
}

}  // namespace mq::util::time
