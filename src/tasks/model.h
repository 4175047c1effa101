// The folded task of the general list and of thread registers, its states, priorities and JSON form.
#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::tasks {

enum class TaskState { pending, planned, implementing, done };
enum class TaskPriority { low, medium, high };

inline constexpr std::array<TaskState, 4> all_states = {
    TaskState::pending, TaskState::planned, TaskState::implementing, TaskState::done};
inline constexpr std::array<TaskPriority, 3> all_priorities = {
    TaskPriority::low, TaskPriority::medium, TaskPriority::high};

// The names both kinds travel as, in lines and in JSON results.
[[nodiscard]] std::string_view name_of(TaskState state);
[[nodiscard]] std::string_view name_of(TaskPriority priority);
// Exact, case-sensitive match of a name; none for anything else.
[[nodiscard]] std::optional<TaskState> state_named(std::string_view name);
[[nodiscard]] std::optional<TaskPriority> priority_named(std::string_view name);

// One task after folding its file. `id` is the 1-based line number of its add line.
struct ThreadTask {
  std::uint64_t id = 0;
  std::string text;
  std::string description;
  TaskState state = TaskState::pending;
  std::string by;
  std::string at;
  std::optional<std::string> project;
  std::optional<TaskPriority> priority;
  std::optional<std::vector<std::string>> identifiers;
  std::optional<std::string> development;

  bool operator==(const ThreadTask&) const = default;
};

// The form every command result carries: id, text, description, done, state, by, at, then
// project, priority and identifiers when present, and `realized: true` when a development
// realizes the task (its id is not sent).
[[nodiscard]] nlohmann::ordered_json task_json(const ThreadTask& task);
[[nodiscard]] nlohmann::ordered_json tasks_json(const std::vector<ThreadTask>& tasks);

}  // namespace mq::tasks
