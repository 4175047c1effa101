// Number conversions of the JSON parser: integer kinds and correctly rounded decimals (internal).
#pragma once

#include "util/json_value.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace mq::util::json {

// A whole number without fraction or exponent: unsigned when not negative; negative ones that fit
// 64 bits are `integer`; "-0" and negatives beyond 64 bits are floating-point.
[[nodiscard]] Value integer_value(bool negative, std::uint64_t magnitude);

// A JSON number text (already checked by the parser) as the nearest double, whatever the locale.
// Too small for a double gives zero of the same sign; too large gives nullopt.
[[nodiscard]] std::optional<double> decimal_to_double(std::string_view number);

}  // namespace mq::util::json
