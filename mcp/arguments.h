// Reading and checking the arguments of the task-list tools, and turning store errors into tool
// errors.
#pragma once

#include "mcp/tools.h"
#include "tasks/model.h"
#include "util/core_error.h"

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace mq::mcp::tools {

inline constexpr std::uint64_t max_id = std::numeric_limits<std::uint64_t>::max();
inline constexpr std::uint64_t max_limit = 200;

[[nodiscard]] ToolError fail(std::string_view kind, std::string message);

// The arguments object: null is an empty object; anything else that is not an object, or a key
// (taken in ascending byte order) that is not one of `names`, fails.
[[nodiscard]] std::expected<const Json*, ToolError> arguments(
    const Json& given, std::initializer_list<std::string_view> names);

// Absent or null: none. A JSON integer from 1 to `max`, written without fraction or exponent.
[[nodiscard]] std::expected<std::optional<std::uint64_t>, ToolError> integer_field(
    const Json& args, std::string_view name, std::uint64_t max);
// An integer that must be there.
[[nodiscard]] std::expected<std::uint64_t, ToolError> required_integer(const Json& args,
                                                                       std::string_view name,
                                                                       std::uint64_t max);
[[nodiscard]] std::expected<std::string, ToolError> required_string(const Json& args,
                                                                    std::string_view name);
[[nodiscard]] std::expected<std::optional<std::string>, ToolError> string_field(
    const Json& args, std::string_view name);
// Absent or null: false.
[[nodiscard]] std::expected<bool, ToolError> boolean_field(const Json& args,
                                                           std::string_view name);

// `priority`: absent means no change (none), null means removal (a present empty optional).
using PriorityChange = std::optional<std::optional<tasks::TaskPriority>>;
[[nodiscard]] std::expected<PriorityChange, ToolError> priority_field(const Json& args);

// The names joined by ", ", in their order: "low, medium, high".
[[nodiscard]] std::string priority_names();
[[nodiscard]] std::string state_names();

// The title trimmed of Unicode White_Space, at most 500 characters.
[[nodiscard]] std::expected<std::string, ToolError> checked_title(std::string_view title);
// At most 32000 characters, not trimmed.
[[nodiscard]] std::expected<void, ToolError> checked_description(std::string_view description);

// The project of a new task: a given non-empty project; none for a given empty one; when none
// was given, MORVAQUENTIS_PROJECT if set, valid UTF-8 and not empty.
[[nodiscard]] std::optional<std::string> project_of(const std::optional<std::string>& given);

// A store error as the agent sees it.
[[nodiscard]] ToolError translated(const CoreError& error);

}  // namespace mq::mcp::tools
