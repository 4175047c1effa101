// The five task-list tools of the tool server: catalogue, lookup by name and the call.
// Called on the server's one thread; every call reads the general list afresh.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace mq::mcp {

// Sorted keys at every depth, as every answer of the server is written.
using Json = nlohmann::json;

// A tool's failure: `kind` is one of invalid_arguments, invalid_title, invalid_description,
// nothing_to_update, task_not_found, store_unavailable; `message` is the English text the agent
// sees.
struct ToolError {
  std::string kind;
  std::string message;
  friend bool operator==(const ToolError&, const ToolError&) = default;
};

namespace tools {

// The five tool descriptions, in the order list_tasks, get_task, create_task, update_task,
// set_task_state.
[[nodiscard]] Json catalogue();

// True exactly when `name` is one of the five tool names.
[[nodiscard]] bool exists(std::string_view name);

// The five names joined by ", ", in catalogue order.
[[nodiscard]] std::string names();

// Runs one tool with the call's `arguments` (null when absent): the success outcome, an object
// whose `ok` is true, or the tool's failure.
[[nodiscard]] std::expected<Json, ToolError> call(std::string_view name, const Json& arguments);

}  // namespace tools
}  // namespace mq::mcp
