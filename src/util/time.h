// Time texts (UTC ISO 8601), a microsecond wall clock and an injectable steady clock.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace mq::util::time {

using SystemTime = std::chrono::system_clock::time_point;
using SteadyTime = std::chrono::steady_clock::time_point;

// A UTC date and time of the proleptic Gregorian calendar.
struct CivilTime {
  std::int64_t year = 1970;
  unsigned month = 1;  // 1..12
  unsigned day = 1;    // 1..31
  unsigned hour = 0;
  unsigned minute = 0;
  unsigned second = 0;
  unsigned millisecond = 0;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;
};

// Breaks `at` into its UTC date and time; an instant before 1970-01-01T00:00:00Z counts as that
// instant.
[[nodiscard]] CivilTime civil_utc(SystemTime at);

// "2026-12-15T09:05:03Z": year with at least four digits, the rest two, whole seconds, a final Z.
// Same rule for instants before 1970 as civil_utc.
[[nodiscard]] std::string iso8601_seconds(SystemTime at);
// iso8601_seconds of the system clock's current time. Any thread may call.
[[nodiscard]] std::string now_iso8601();

// "2025-03-07T09:04:05.007": as iso8601_seconds, with milliseconds and no zone suffix (the
// diagnostics log's stamp).
[[nodiscard]] std::string iso8601_millis_unzoned(SystemTime at);

// Microseconds since 1970-01-01T00:00:00Z by the system clock (0 when it reads earlier).
[[nodiscard]] std::int64_t wall_clock_micros();

// A source of steady time, so that debounce, polling and time-out logic can be tested without
// sleeping. Implementations are safe to call from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual SteadyTime now() const = 0;
};

// std::chrono::steady_clock.
class SteadyClock final : public Clock {
 public:
  [[nodiscard]] SteadyTime now() const override;
};

// The process-wide steady clock, for code that is handed no other.
[[nodiscard]] const Clock& steady_clock();

// A clock that moves only when told to. Thread-safe.
class FakeClock final : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(SteadyTime start) : m_now(start) {}
  [[nodiscard]] SteadyTime now() const override;
  void advance(std::chrono::nanoseconds step);
  void set(SteadyTime at);

 private:
  mutable std::mutex m_mutex;
  // Guarded by m_mutex.
  SteadyTime m_now{};
};

}  // namespace mq::util::time
