// JSON writers: compact and pretty text in this system's one layout, never throwing on bad UTF-8.
#pragma once

#include "util/json_value.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace mq::util::json {

enum class Layout {
  compact,  // no white space at all
  pretty,   // two spaces per level, ": " after keys, "[]" and "{}" when empty, no final newline
};

// Writes a value in container order (an nlohmann::json object is therefore in ascending key
// order, an ordered_json object in insertion order). Strings: only the quotation mark, the
// backslash and control characters are escaped ("\b", "\t", "\n", "\f", "\r", others "\u00xx");
// everything else, non-ASCII included, is written as UTF-8; bytes that are not UTF-8 become
// U+FFFD. Floating-point numbers in their shortest form that reads back the same, a whole number
// with ".0" ("240.0"), large and small magnitudes with an exponent ("1e20", "1.5e-7"); NaN and
// infinities as null. Cannot fail; thread-safe.
[[nodiscard]] std::string write(const nlohmann::ordered_json& value, Layout layout = Layout::compact);
[[nodiscard]] std::string write(const nlohmann::json& value, Layout layout = Layout::compact);
// The tree, members in order (a key given twice is written twice).
[[nodiscard]] std::string write(const Value& value, Layout layout = Layout::compact);

// Pieces for hand-written output: a quoted string, a double, as the writers above form them.
void append_string(std::string& out, std::string_view text);
void append_double(std::string& out, double value);
[[nodiscard]] std::string format_double(double value);

}  // namespace mq::util::json
