// Taking a command's JSON arguments, key by key, with the rejection texts the page expects.
#pragma once

#include "lib/outcome.h"

#include "util/json_read.h"
#include "util/json_value.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mq::lib {

// The arguments of one command request. A handler takes its parameters in declaration order and
// stops at the first failure (MQ_ASSIGN_OR_RETURN), so the request is rejected with the text of
// the first parameter that cannot be taken and the handler does nothing. Keys that name no
// parameter are ignored; arguments that are not an object (an array, say) have no keys at all.
class Args {
 public:
  Args(std::string_view command, const util::json::Value& arguments)
      : m_command(command), m_arguments(&arguments) {}

  // The value under `key`, read as T by its JSON reader (`read_json`, found by argument-dependent
  // lookup: util/json_read.h for plain values, the record's own namespace for records). Absent:
  // "command {command} missing required key {key}"; of the wrong form: the reader's description.
  template <class T>
  [[nodiscard]] std::expected<T, Rejection> required(std::string_view key) const {
    const util::json::Value* value = find(key);
    if (value == nullptr) return std::unexpected(missing(key));
    return read<T>(key, *value);
  }

  // The value under `key`, read as T; an absent key or null gives nothing.
  template <class T>
  [[nodiscard]] std::expected<std::optional<T>, Rejection> optional(std::string_view key) const {
    const util::json::Value* value = find(key);
    if (value == nullptr || value->is_null()) return std::optional<T>();
    auto taken = read<T>(key, *value);
    if (!taken) return std::unexpected(std::move(taken.error()));
    return std::optional<T>(std::move(*taken));
  }

  [[nodiscard]] std::string_view command() const { return m_command; }

 private:
  template <class T>
  [[nodiscard]] std::expected<T, Rejection> read(std::string_view key,
                                                 const util::json::Value& value) const {
    using util::json::read_json;
    T out{};
    // Arguments are in-memory values: the reader's messages carry no position.
    if (auto status = read_json(util::json::Node(value), out); !status) {
      return std::unexpected(invalid(key, status.error().message));
    }
    return out;
  }

  // The value of the last member named `key` (a key sent twice keeps its later value); null when
  // absent or when the arguments are not an object.
  [[nodiscard]] const util::json::Value* find(std::string_view key) const;
  [[nodiscard]] Rejection missing(std::string_view key) const;
  [[nodiscard]] Rejection invalid(std::string_view key, std::string_view reason) const;

  std::string_view m_command;
  const util::json::Value* m_arguments;
};

}  // namespace mq::lib
