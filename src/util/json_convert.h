// Conversions between the reader's value tree and nlohmann JSON values.
#pragma once

#include "util/json_value.h"

#include <nlohmann/json.hpp>

namespace mq::util::json {

// Tree to nlohmann. Keys given twice keep their later value at the place of their first
// occurrence (ordered_json) or in key order (json). Numbers keep their kind. Never throws
// except for allocation failure.
[[nodiscard]] nlohmann::ordered_json to_ordered_json(const Value& value);
[[nodiscard]] nlohmann::json to_sorted_json(const Value& value);

// nlohmann to tree, without positions (readers then report messages without them). A
// non-negative signed integer becomes unsigned, as the parser gives it; binary and discarded
// values become null. An nlohmann::json object's members come in ascending key order.
// Recursive: hand it values of bounded nesting (check with nesting_depth first when the value
// came from outside, as read_in_memory does).
[[nodiscard]] Value from_nlohmann(const nlohmann::ordered_json& value);
[[nodiscard]] Value from_nlohmann(const nlohmann::json& value);

// How deeply arrays and objects nest in `value` (0 for a scalar), found without recursion.
[[nodiscard]] std::size_t nesting_depth(const nlohmann::ordered_json& value);
[[nodiscard]] std::size_t nesting_depth(const nlohmann::json& value);

// The deepest nesting the reader accepts, from text or in memory.
inline constexpr std::size_t max_nesting_depth = 127;

}  // namespace mq::util::json
