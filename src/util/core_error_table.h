// Internal to CoreError: the per-variant description produced by the generator, and rendering helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/core_error.h"

namespace mq::core_error_detail {

enum class FieldType {
  text,
  texts,
  optional_text,
  u32,
  u64,
  optional_u64,
  optional_i32,
  flag,
  error,
  trunk_source,
};

// How a field is written into data when that differs from its type's JSON form.
enum class DataForm {
  value,
  decimal_text,           // a number written as its decimal text
  decimal_text_or_empty,  // an optional number as its decimal text, or "" when absent
  message_only,           // shown in the message, never written into data
};

struct FieldSpec {
  std::string_view key;
  FieldType type;
  DataForm data;
};

inline constexpr int no_left_behind = -1;

struct VariantSpec {
  std::string_view kind;
  std::span<const FieldSpec> fields;
  int left_behind;  // index of the list that fills leftBehind, or no_left_behind
};

[[nodiscard]] const VariantSpec& variant_spec(CoreError::Variant variant);

void append_decimal(std::string& out, std::uint64_t value);
void append_decimal(std::string& out, std::int32_t value);
void append_joined(std::string& out, const std::vector<std::string>& texts, std::string_view separator);
// ["a", "b"]: each entry quoted, with quotes, backslashes and non-printable characters escaped.
void append_bracketed(std::string& out, const std::vector<std::string>& texts);

}  // namespace mq::core_error_detail
