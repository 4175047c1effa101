// Log lines: the UTC stamp, day file names and the composing of one compact JSON record line.
#pragma once

#include <nlohmann/json.hpp>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/time.h"

namespace mq::diagnostics {

// A UTC calendar day; a record is filed under the day of its own stamp.
struct Day {
  std::int64_t year = 1970;
  std::uint32_t month = 1;
  std::uint32_t day = 1;

  friend bool operator==(const Day&, const Day&) = default;
  friend auto operator<=>(const Day&, const Day&) = default;
};

// A record's stamp: "2025-03-07T09:04:05.007" and the day it belongs to.
struct Stamp {
  std::string text;
  Day day;
};

// The key/value pairs of a record after its fixed keys. Keys are fixed texts or interned keys,
// so they outlive every line composed from them.
using Fields = std::vector<std::pair<std::string_view, nlohmann::ordered_json>>;

// The stamp of `at` (an instant before 1970 counts as 1970-01-01T00:00:00.000).
[[nodiscard]] Stamp stamp_of(util::time::SystemTime at);
// The stamp of the system clock's current time. Any thread.
[[nodiscard]] Stamp now();

// Days since 1970-01-01 of a proleptic Gregorian date (negative before it).
[[nodiscard]] std::int64_t days_from_civil(const Day& day);
// The day `count` days after (or before, when negative) `day`.
[[nodiscard]] Day add_days(const Day& day, std::int64_t count);

// "2025-03-07": the year padded to four digits at least, month and day to two.
[[nodiscard]] std::string day_text(const Day& day);
// "morvaquentis-2025-03-07.log".
[[nodiscard]] std::string day_file_name(const Day& day);
// The day of a day file name, "morvaquentis-Y-M-D.log", with or without leading zeros; none for
// any other name. The day is not checked against the month's length.
[[nodiscard]] std::optional<Day> day_of(std::string_view file_name);

// Appends `text` as a JSON string: the two-character escapes for '"', '\\', \b, \f, \n, \r and
// \t, "\u00xx" with lowercase hex for the other characters below U+0020, everything else as it
// is. Ill-formed UTF-8 is replaced by U+FFFD so that every line stays readable as JSON.
void push_str_value(std::string& out, std::string_view text);

// One record line without its line feed: {"ts":…,"kind":…[,"thread":…],fields…}.
[[nodiscard]] std::string compose(std::string_view ts, std::string_view kind,
                                  const std::optional<std::string_view>& thread,
                                  const Fields& fields);

}  // namespace mq::diagnostics
