// Looking up members of parsed JSON objects the way a map keeps them.
#pragma once

#include <string_view>

#include "util/json_value.h"

namespace mq::util::json {

// The value of the member named `key` of an object (its last occurrence, as a map keeps it), or
// null when `object` is not an object or has no such member. Any thread.
[[nodiscard]] const Value* find_member(const Value& object, std::string_view key);

}  // namespace mq::util::json
