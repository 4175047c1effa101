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
[[nodiscard]] Value from_nlohmann(const nlohmann::ordered_json& value);
[[nodiscard]] Value from_nlohmann(const nlohmann::json& value);

}  // namespace mq::util::json
