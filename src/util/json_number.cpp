// Number conversions of the JSON parser: integer kinds and correctly rounded decimals.
#include "util/json_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace mq::util::json {

Value integer_value(bool negative, std::uint64_t magnitude) {
  if (!negative) return Value(magnitude);
  constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
  if (magnitude == 0 || magnitude > min_magnitude) return Value(-static_cast<double>(magnitude));
  if (magnitude == min_magnitude) return Value(std::numeric_limits<std::int64_t>::min());
  return Value(-static_cast<std::int64_t>(magnitude));
}

namespace {

// Tells overflow from underflow for a number out of range: whether its first significant digit
// stands at or above the units place once the exponent is applied.
bool magnitude_above_one(std::string_view number) {
  std::size_t i = number.front() == '-' ? 1 : 0;
  std::int64_t leading = 0;  // decimal place of the first significant digit
  bool found = false;
  std::int64_t int_digits = 0;
  for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i, ++int_digits) {
    if (!found && number[i] != '0') {
      found = true;
      leading = -int_digits;
    }
  }
  if (found) leading += int_digits - 1;
  if (i < number.size() && number[i] == '.') {
    std::int64_t place = 0;
    for (++i; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i) {
      --place;
      if (!found && number[i] != '0') {
        found = true;
        leading = place;
      }
    }
  }
  std::int64_t exponent = 0;
  if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
    ++i;
    bool minus = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) ++i;
    for (; i < number.size() && exponent < 100000000; ++i) exponent = exponent * 10 + (number[i] - '0');
    if (minus) exponent = -exponent;
  }
  return leading + exponent >= 0;
}

}  // namespace

std::optional<double> decimal_to_double(std::string_view number) {
  // from_chars, unlike strtod, ignores the process locale, which GTK sets from the environment.
  double value = 0;
  auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc::result_out_of_range) {
    if (magnitude_above_one(number)) return std::nullopt;
    return number.front() == '-' ? -0.0 : 0.0;
  }
  if (ec != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace mq::util::json
