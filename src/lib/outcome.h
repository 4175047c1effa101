// What a command handler gives back: the answer's JSON text, or the rejection value.
#pragma once

#include "util/core_error.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <utility>

namespace mq::lib {

// The JSON text that answers a command. Default-constructed it is "null" (a handler with no
// result returns `{}`).
class Answer {
 public:
  Answer() = default;
  // The JSON text of `value`. Text that is not valid UTF-8 is written with U+FFFD in place of the
  // bad bytes rather than failing the command.
  Answer(const nlohmann::ordered_json& value);  // NOLINT(google-explicit-constructor)
  Answer(const nlohmann::json& value);          // NOLINT(google-explicit-constructor)

  [[nodiscard]] const std::string& text() const& { return m_text; }
  [[nodiscard]] std::string text() && { return std::move(m_text); }

 private:
  std::string m_text = "null";
};

// The value a failed request is rejected with: a `CoreError`'s error object when the handler
// failed, a JSON string when the request failed before the handler ran.
class Rejection {
 public:
  // The error object of `error`; implicit, so that MQ_TRY and MQ_ASSIGN_OR_RETURN pass a
  // CoreError straight out of a handler.
  Rejection(const CoreError& error)  // NOLINT(google-explicit-constructor)
      : m_value(nlohmann::ordered_json(error.serialize())) {}

  // A plain text rejection (a JSON string).
  [[nodiscard]] static Rejection text(std::string text) {
    return Rejection(nlohmann::ordered_json(std::move(text)));
  }

  [[nodiscard]] const nlohmann::ordered_json& value() const& { return m_value; }
  [[nodiscard]] nlohmann::ordered_json value() && { return std::move(m_value); }

 private:
  explicit Rejection(nlohmann::ordered_json value) : m_value(std::move(value)) {}
  nlohmann::ordered_json m_value;
};

using Result = std::expected<Answer, Rejection>;

// The answer of a command whose work gives back nothing: null, or the work's error.
[[nodiscard]] Result done(std::expected<void, CoreError> result);

// Writes `value` compactly. Invalid UTF-8 in strings becomes U+FFFD instead of an exception.
[[nodiscard]] std::string write_json(const nlohmann::ordered_json& value);
[[nodiscard]] std::string write_json(const nlohmann::json& value);

}  // namespace mq::lib
