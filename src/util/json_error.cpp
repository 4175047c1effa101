// Reading-error texts: positions, descriptions of values met, name lists, numbers and quoted text.
#include "util/json_error.h"

#include "util/json_float.h"
#include "util/json_utf8.h"

#include <fmt/format.h>

#include <cmath>

namespace mq::util::json {

// Words the errors of the JSON reader. describe_unexpected names the value that was met, passing
// doubles to display_double and strings to quote_for_message, and expected_names words the
// accepted alternatives. These pieces go into an error's message, to which text() adds the line
// and column when a position is known.
std::string Error::text() const {
  if (!position) return message;
  return fmt::format("{} at line {} column {}", message, position->line, position->column);
}

std::string display_double(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  // signbit also sees the sign of negative zero, which a comparison with 0 would miss, so -0.0
  // keeps its minus.
  std::string out = std::signbit(value) ? "-" : "";
  if (value == 0) return out + "0.0";
  ShortestDigits d = shortest_digits(value);
  auto length = static_cast<int>(d.digits.size());
  // `point` is where the decimal point falls within the digits. For 0.0000001 the digits are "1"
  // and point is -6: six zeros follow "0." before the 1.
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= length) {
    // For 1e20 the digits are "1" and point is 21, so 20 zeros are added and then ".0".
    out += d.digits;
    out.append(static_cast<std::size_t>(d.point - length), '0');
    out += ".0";
  } else {
    // For 12.5 the digits "125" with point 2 split into "12" and "5".
    out += d.digits.substr(0, static_cast<std::size_t>(d.point));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.point));
  }
  return out;
}

namespace {

// Characters shown as \u{…}: controls and the invisible formatting characters.
bool shown_escaped(std::uint32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD) return true;
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x2028 && cp <= 0x202E)) return true;
  if ((cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return true;
  return false;
}

}  // namespace

std::string quote_for_message(std::string_view text) {
  std::string out = "\"";
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t start = i;
    // Moves `i` past what it read. The loop has no other step, so it ends only because this call
    // advances on malformed bytes too; those are shown as U+FFFD.
    std::optional<std::uint32_t> cp = next_code_point(text, i);
    if (!cp) {
      out += "\xEF\xBF\xBD";
      continue;
    }
    // Inside this switch, `continue` goes on with the outer loop, so an escaped character never
    // reaches the code below.
    switch (*cp) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case 0: out += "\\0"; continue;
      default: break;
    }
    if (shown_escaped(*cp)) {
      out += fmt::format("\\u{{{:x}}}", *cp);
      continue;
    }
    // Copies the original bytes of the character, so nothing has to be encoded again.
    out.append(text.substr(start, i - start));
  }
  out += '"';
  return out;
}

std::string describe_unexpected(const Value& value) {
  switch (value.kind()) {
    case Kind::null: return "null";
    case Kind::boolean: return fmt::format("boolean `{}`", *value.if_bool());
    case Kind::integer: return fmt::format("integer `{}`", *value.if_integer());
    case Kind::unsigned_integer: return fmt::format("integer `{}`", *value.if_unsigned());
    case Kind::floating: return fmt::format("floating point `{}`", display_double(*value.if_floating()));
    case Kind::string: return "string " + quote_for_message(*value.if_string());
    case Kind::array: return "sequence";
    case Kind::object: return "map";
  }
  return "value";
}

std::string expected_names(std::span<const std::string_view> names) {
  switch (names.size()) {
    case 0: return "";
    case 1: return fmt::format("`{}`", names[0]);
    case 2: return fmt::format("`{}` or `{}`", names[0], names[1]);
    default: break;
  }
  std::string out = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += fmt::format("`{}`", names[i]);
  }
  return out;
}

}  // namespace mq::util::json
