// Log lines: stamps, day file names, JSON string escaping and record composing.
#include "diagnostics/line.h"

#include <charconv>
#include <chrono>

#include "util/utf8.h"

namespace mq::diagnostics {
namespace {

// Turns instants into UTC stamps, days into file names and back, and a record's parts into one
// line of JSON. stamp_of splits an instant once and takes both the text and the Day from that
// split, so a record's stamp and the file it goes to cannot disagree. The two calendar functions
// share one day count, which lets add_days cross months and years by plain addition. compose puts
// keys and texts through push_str_value and leaves other values to the JSON library.
constexpr std::string_view file_prefix = "morvaquentis-";
constexpr std::string_view file_suffix = ".log";

template <class T>
std::optional<T> parse_decimal(std::string_view text) {
  if (text.empty()) return std::nullopt;
  // from_chars takes a leading '-' for signed types only; a '+' is refused either way.
  T value{};
  // A partial match is refused as well: "07-1" stops at the hyphen, so `end` falls short of the
  // text's end. A number too large for T comes back as an error, and a leading space is never
  // skipped.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The sign stands outside the width, so -5 at width 4 gives "-0005"; a value longer than the width
// is written whole.
void append_padded(std::string& out, std::int64_t value, int width) {
  std::string digits = std::to_string(value < 0 ? -value : value);
  if (value < 0) out.push_back('-');
  for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
  out += digits;
}

}  // namespace

Stamp stamp_of(util::time::SystemTime at) {
  const util::time::CivilTime t = util::time::civil_utc(at);
  std::string text;
  // The stamp of a four-digit year takes exactly 23 characters; a longer year only makes the
  // string grow.
  text.reserve(23);
  append_padded(text, t.year, 4);
  text.push_back('-');
  append_padded(text, t.month, 2);
  text.push_back('-');
  append_padded(text, t.day, 2);
  text.push_back('T');
  append_padded(text, t.hour, 2);
  text.push_back(':');
  append_padded(text, t.minute, 2);
  text.push_back(':');
  append_padded(text, t.second, 2);
  text.push_back('.');
  append_padded(text, t.millisecond, 3);
  return Stamp{.text = std::move(text), .day = Day{t.year, t.month, t.day}};
}

Stamp now() { return stamp_of(std::chrono::system_clock::now()); }

// Howard Hinnant's days_from_civil / civil_from_days: plain arithmetic, so a day past the
// month's end (31 February) simply counts on into the next month.
std::int64_t days_from_civil(const Day& day) {
  // Years are counted from March, so the leap day comes last; January and February belong to the
  // year before.
  const std::int64_t y = day.year - (day.month <= 2 ? 1 : 0);
  // Division truncates toward zero, so negative years are shifted first to round down; year_of_era
  // then stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t year_of_era = y - era * 400;
  const std::int64_t m = day.month;
  const std::int64_t day_of_year = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + day.day - 1;
  const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // An era of 400 years has 146097 days, and 719468 moves day 0 from 0000-03-01 to 1970-01-01. For
  // 1970-01-01 itself: era 4, year_of_era 369, day_of_year 306, day_of_era 135080, and 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + day_of_era - 719468;
}

Day add_days(const Day& day, std::int64_t count) {
  const std::int64_t z = days_from_civil(day) + count + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  // The leap days are taken out before dividing by 365, or the last days of a leap cycle would
  // fall into the next year. One day before 2025-03-01 is day_of_era 9130: (9130 - 6) / 365 = 24,
  // day_of_year 364, mp 11, which gives 28 February.
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const auto d = static_cast<std::uint32_t>(day_of_year - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  return Day{year_of_era + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

std::string day_text(const Day& day) {
  std::string text;
  append_padded(text, day.year, 4);
  text.push_back('-');
  append_padded(text, day.month, 2);
  text.push_back('-');
  append_padded(text, day.day, 2);
  return text;
}

std::string day_file_name(const Day& day) {
  return std::string(file_prefix) + day_text(day) + std::string(file_suffix);
}

std::optional<Day> day_of(std::string_view name) {
  if (!name.starts_with(file_prefix) || !name.ends_with(file_suffix)) return std::nullopt;
  if (name.size() < file_prefix.size() + file_suffix.size()) return std::nullopt;
  std::string_view middle =
      name.substr(file_prefix.size(), name.size() - file_prefix.size() - file_suffix.size());
  // The year may be negative, so its sign is not a separator.
  const std::size_t first = middle.find('-', middle.starts_with('-') ? 1 : 0);
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = middle.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto year = parse_decimal<std::int64_t>(middle.substr(0, first));
  const auto month = parse_decimal<std::uint32_t>(middle.substr(first + 1, second - first - 1));
  // Everything after the second hyphen has to be the day, so a further "-1" makes the name
  // invalid. Month and day are unsigned, which also refuses a minus sign there.
  const auto day = parse_decimal<std::uint32_t>(middle.substr(second + 1));
  if (!year || !month || !day) return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return Day{*year, *month, *day};
}

void push_str_value(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const std::string lossy =
      util::utf8::is_valid(text) ? std::string() : util::utf8::decode_lossy(text);
  // An empty `lossy` means the text was valid and is used without a copy; ill-formed text is not
  // empty, so its replacement is not either.
  const std::string_view valid = lossy.empty() ? text : std::string_view(lossy);
  out.push_back('"');
  for (const char c : valid) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        // Where char is signed, the bytes of multi-byte UTF-8 characters are negative; without the
        // cast they would pass for control characters and be escaped.
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out.push_back(hex[(c >> 4) & 0xF]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

std::string compose(std::string_view ts, std::string_view kind,
                    const std::optional<std::string_view>& thread, const Fields& fields) {
  std::string line = "{\"ts\":";
  push_str_value(line, ts);
  line += ",\"kind\":";
  push_str_value(line, kind);
  // A record without a thread has no "thread" key at all, rather than a null one.
  if (thread) {
    line += ",\"thread\":";
    push_str_value(line, *thread);
  }
  for (const auto& [key, value] : fields) {
    line.push_back(',');
    push_str_value(line, key);
    line.push_back(':');
    if (value.is_string()) {
      push_str_value(line, value.get_ref<const std::string&>());
    } else {
      // The replace handler keeps dump from throwing on ill-formed UTF-8 inside lists or objects,
      // which do not pass through push_str_value.
      line += value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    }
  }
  line.push_back('}');
  return line;
}

}  // namespace mq::diagnostics
