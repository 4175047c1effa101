// Shortest round-trip digits of a double, from the standard library's shortest scientific form.
#include "util/json_float.h"

#include <charconv>
#include <cstdlib>

namespace mq::util::json {

ShortestDigits shortest_digits(double value) {
  ShortestDigits out;
  char buffer[64];
  // Without a precision, to_chars gives the shortest text that reads back to the same double.
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  if (ec != std::errc()) return out;
  std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  std::size_t i = 0;
  if (text[i] == '-') {
    out.negative = true;
    ++i;
  }
  for (; i < text.size() && text[i] != 'e'; ++i) {
    if (text[i] != '.') out.digits.push_back(text[i]);
  }
  int exponent = 0;
  if (i < text.size()) {
    std::string_view exponent_text = text.substr(i + 1);
    if (!exponent_text.empty() && exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
  }
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  out.point = exponent + 1;
  return out;
}

}  // namespace mq::util::json
