// Shortest round-trip digits of a double, shared by the writers and the reading messages (internal).
#pragma once

#include <string>

namespace mq::util::json {

// A finite, non-zero double as 0.DIGITS × 10^point with the fewest digits that read back the same.
struct ShortestDigits {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros
  int point = 0;
};

[[nodiscard]] ShortestDigits shortest_digits(double value);

}  // namespace mq::util::json
