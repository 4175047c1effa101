// Tests of the UTC ISO 8601 texts and the fake clock.
#include "util/time.h"

#include <gtest/gtest.h>

namespace mq::util::time {
namespace {

using namespace std::chrono;

// Both formatters run on the same instant, so each case also checks that the two texts agree up to
// the seconds.
TEST(Time, FormatsUtcInstants) {
  struct Case {
    std::string_view name;
    SystemTime at;
    std::string_view seconds;
    std::string_view millis;
  };
  // Fractions are cut, not rounded: 7999us shows as .007, and 999ms leaves the seconds at 03.
  const Case cases[] = {
      {"epoch", SystemTime{}, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000"},
      {"before 1970", SystemTime{} - 5s, "1970-01-01T00:00:00Z", "1970-01-01T00:00:00.000"},
      {"ordinary", sys_days{2026y / December / 15} + 9h + 5min + 3s + 999ms,
       "2026-12-15T09:05:03Z", "2026-12-15T09:05:03.999"},
      {"leap day", sys_days{2024y / February / 29} + 23h + 59min + 59s,
       "2024-02-29T23:59:59Z", "2024-02-29T23:59:59.000"},
      {"millis truncated", sys_days{2025y / March / 7} + 9h + 4min + 5s + 7999us,
       "2025-03-07T09:04:05Z", "2025-03-07T09:04:05.007"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(iso8601_seconds(c.at), c.seconds);
    EXPECT_EQ(iso8601_millis_unzoned(c.at), c.millis);
  }
}

TEST(Time, FakeClockMovesOnlyWhenTold) {
  FakeClock clock;
  // Read from the clock instead of assumed, so the checks hold whatever value a new clock starts
  // at.
  const SteadyTime start = clock.now();
  clock.advance(250ms);
  EXPECT_EQ(clock.now() - start, 250ms);
  // Goes back by the 250ms just added, a step that a real steady clock never takes.
  clock.set(start);
  EXPECT_EQ(clock.now(), start);
}

}  // namespace
}  // namespace mq::util::time
