// Names and JSON form of folded tasks.
#include "tasks/model.h"

namespace mq::tasks {

// Maps states and priorities to their names and back, and turns tasks into JSON. The reverse
// lookups compare against name_of for each entry of all_states or all_priorities, so a new
// enumerator needs both a case here and a place in its array.
std::string_view name_of(TaskState state) {
  switch (state) {
    case TaskState::pending: return "pending";
    case TaskState::planned: return "planned";
    case TaskState::implementing: return "implementing";
    case TaskState::done: return "done";
  }
  return "pending";
}

std::string_view name_of(TaskPriority priority) {
  switch (priority) {
    case TaskPriority::low: return "low";
    case TaskPriority::medium: return "medium";
    case TaskPriority::high: return "high";
  }
  return "low";
}

std::optional<TaskState> state_named(std::string_view name) {
  for (TaskState state : all_states) {
    if (name_of(state) == name) return state;
  }
  return std::nullopt;
}

std::optional<TaskPriority> priority_named(std::string_view name) {
  for (TaskPriority priority : all_priorities) {
    if (name_of(priority) == name) return priority;
  }
  return std::nullopt;
}

nlohmann::ordered_json task_json(const ThreadTask& task) {
  // ordered_json keeps insertion order, so the order of these assignments is the order of the
  // output.
  nlohmann::ordered_json out;
  out["id"] = task.id;
  out["text"] = task.text;
  out["description"] = task.description;
  out["done"] = task.state == TaskState::done;
  out["state"] = name_of(task.state);
  out["by"] = task.by;
  out["at"] = task.at;
  if (task.project) out["project"] = *task.project;
  if (task.priority) out["priority"] = name_of(*task.priority);
  // An absent value leaves its key out instead of writing null; a present but empty list still
  // gives [].
  if (task.identifiers) out["identifiers"] = *task.identifiers;
  if (task.development) out["realized"] = true;
  return out;
}

nlohmann::ordered_json tasks_json(const std::vector<ThreadTask>& tasks) {
  // Starting from array() makes an empty list come out as [], not null.
  auto out = nlohmann::ordered_json::array();
  for (const ThreadTask& task : tasks) out.push_back(task_json(task));
  return out;
}

}  // namespace mq::tasks
