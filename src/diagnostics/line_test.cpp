// Tests of stamps, day file names and the composing of log lines.
#include "diagnostics/line.h"

#include <gtest/gtest.h>

#include "diagnostics/diagnostics.h"

namespace mq::diagnostics {
namespace {

// Checks the text formats by comparing whole results, so a change in key order, padding or
// escaping shows up as a failure. Most tests walk a table and name the row with SCOPED_TRACE, so
// one failing row does not hide the others. The final test covers the rule that switches the log
// on or off.
TEST(DayOf, AcceptsOnlyDayFileNames) {
  struct Case {
    std::string_view name;
    std::optional<Day> day;
  };
  // The range check stops at 31 whatever the month, so 31 February is a day while 32 March is not.
  // In "--5-01-01" the first hyphen ends the prefix and the second is the year's sign.
  // "morvaquentis.log" fails for lack of the prefix's hyphen.
  const Case cases[] = {
      {"morvaquentis-2025-03-07.log", Day{2025, 3, 7}},
      {"morvaquentis-2025-3-7.log", Day{2025, 3, 7}},
      {"morvaquentis-2025-02-31.log", Day{2025, 2, 31}},
      {"morvaquentis-0099-12-01.log", Day{99, 12, 1}},
      {"morvaquentis--5-01-01.log", Day{-5, 1, 1}},
      {"morvaquentis-2025-13-07.log", std::nullopt},
      {"morvaquentis-2025-00-07.log", std::nullopt},
      {"morvaquentis-2025-03-32.log", std::nullopt},
      {"morvaquentis-2025-03-00.log", std::nullopt},
      {"morvaquentis-2025-03.log", std::nullopt},
      {"morvaquentis-2025-03-07-1.log", std::nullopt},
      {"morvaquentis-2025-03-07.txt", std::nullopt},
      {"other-2025-03-07.log", std::nullopt},
      {"morvaquentis-x-03-07.log", std::nullopt},
      {"morvaquentis-2025- 3-07.log", std::nullopt},
      {"morvaquentis-../x.log", std::nullopt},
      {"morvaquentis-.log", std::nullopt},
      {"morvaquentis.log", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(day_of(c.name), c.day);
  }
}

TEST(Stamp, FormatsUtcWithMillisecondsAndCarriesTheDay) {
  using namespace std::chrono;
  // Single-digit parts show the padding: 9 hours become "09" and 7 milliseconds "007".
  const auto at = sys_days{year{2025} / 3 / 7} + hours{9} + minutes{4} + seconds{5} + milliseconds{7};
  const Stamp stamp = stamp_of(time_point_cast<system_clock::duration>(at));
  EXPECT_EQ(stamp.text, "2025-03-07T09:04:05.007");
  EXPECT_EQ(stamp.day, (Day{2025, 3, 7}));
  EXPECT_EQ(day_file_name(stamp.day), "morvaquentis-2025-03-07.log");
  // Stepping back over 1 March in a year that is not a leap year has to give the 28th.
  EXPECT_EQ(add_days(Day{2025, 3, 1}, -1), (Day{2025, 2, 28}));
}

TEST(Compose, WritesFixedKeysThenFieldsInOrder) {
  struct Case {
    std::string_view name;
    std::optional<std::string_view> thread;
    Fields fields;
    std::string_view line;
  };
  const Case cases[] = {
      {"no thread", std::nullopt, {{"text", "[x] y"}},
       R"({"ts":"T","kind":"k","text":"[x] y"})"},
      {"thread and mixed values", "t1",
       {{"event", "exit"}, {"code", nullptr}, {"n", 3}, {"f", 240.0}, {"b", true}},
       R"({"ts":"T","kind":"k","thread":"t1","event":"exit","code":null,"n":3,"f":240.0,"b":true})"},
      {"escapes", std::nullopt, {{"text", "q\" b\\ t\t \x01 n\n é /"}},
       "{\"ts\":\"T\",\"kind\":\"k\",\"text\":\"q\\\" b\\\\ t\\t \\u0001 n\\n \xc3\xa9 /\"}"},
      {"list", "r", {{"removed", std::vector<std::string>{"A", "B"}}},
       R"({"ts":"T","kind":"k","thread":"r","removed":["A","B"]})"},
      {"bad utf-8 replaced", std::nullopt, {{"text", "a\xff"}},
       "{\"ts\":\"T\",\"kind\":\"k\",\"text\":\"a\xef\xbf\xbd\"}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compose("T", "k", c.thread, c.fields), c.line);
  }
}

TEST(LogSwitch, OffOnlyForOffInAnyCase) {
  struct Case {
    const char* value;
    bool on;
  };
  // The null pointer stands for an unset variable. The value is neither trimmed nor matched by its
  // beginning, so " off" and "offf" leave the log on, as do "0" and "false".
  const Case cases[] = {{nullptr, true}, {"", true},    {"off", false}, {"OFF", false},
                        {"oFf", false},  {" off", true}, {"0", true},    {"false", true},
                        {"offf", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "(unset)" : c.value);
    EXPECT_EQ(log_on_for(c.value), c.on);
  }
}

}  // namespace
}  // namespace mq::diagnostics
