// Reading errors of the strict JSON reader: one message, with the position when the value came from text.
#pragma once

#include "util/json_value.h"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mq::util::json {

// One reading failure. `message` never carries the position; `text()` is what users see:
// "missing field `id` at line 1 column 42" for text, "missing field `id`" for in-memory values.
struct Error {
  std::string message;
  std::optional<Position> position;

  [[nodiscard]] std::string text() const;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;
using Status = std::expected<void, Error>;

// The value met, as a reading message names it: "null", "boolean `true`", "integer `5`",
// "integer `-5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
[[nodiscard]] std::string describe_unexpected(const Value& value);

// A list of names for "expected …" texts: "`a`" for one, "`a` or `b`" for two,
// "one of `a`, `b`, `c`" for more. Empty gives "" (callers word that case themselves).
[[nodiscard]] std::string expected_names(std::span<const std::string_view> names);

// A double as messages show it: every digit needed to read it back, never an exponent, and
// always a decimal point ("1.0", "-0.0", "100000000000000000000.0", "0.0000001").
[[nodiscard]] std::string display_double(double value);

// Text between quotation marks with quotation marks, backslashes and non-printable characters
// escaped ("\n", "\t", "\u{1b}"), as the "string \"…\"" part of a message shows it.
[[nodiscard]] std::string quote_for_message(std::string_view text);

}  // namespace mq::util::json
