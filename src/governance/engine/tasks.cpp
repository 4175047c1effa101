// The tasks projection, its lookups and the launchable first wave.
#include "governance/engine/tasks.h"

#include "governance/engine/failure.h"
#include "util/result.h"

#include <algorithm>

namespace mq::governance::engine {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;

// Runs the engine's tasks projection, parses it and answers lookups on it. The read_json overloads
// nest from the report down to single tasks and wave entries. artifact_of_task and
// artifact_of_branch run the engine anew on each call and scan the tasks in report order, while
// owned_resources_from works on output the caller already has. launchable runs a narrower query
// and takes its identifiers from the flow instead of the task list.
std::string LaunchableTask::into_id(LaunchableTask entry) {
  if (auto* bare = std::get_if<std::string>(&entry.entry)) return std::move(*bare);
  return std::move(std::get<Named>(entry.entry).id);
}

// Tries a string first, then an object with an id. An object whose id is missing or of the wrong
// type falls through to the same final error as a number would; the inner error is dropped.
Status read_json(Node node, LaunchableTask& out) {
  if (const std::string* bare = node.value().if_string()) {
    out.entry = *bare;
    return {};
  }
  if (node.value().if_object() != nullptr) {
    LaunchableTask::Named named;
    if (ObjectReader(node, "struct Named").required("id", named.id).read()) {
      out.entry = std::move(named);
      return {};
    }
  }
  return std::unexpected(node.error_at_end("data did not match any variant of untagged enum LaunchableTask"));
}

Status read_json(Node node, TasksWave& out) {
  return ObjectReader(node, "struct TasksWave").optional("tasks", out.tasks).read();
}

Status read_json(Node node, TasksFlow& out) {
  return ObjectReader(node, "struct TasksFlow").optional("waves", out.waves).read();
}

// Every key is optional, so a task without a feature or branch keeps an empty string, which the
// lookups below treat as having none.
Status read_json(Node node, ProjectedTask& out) {
  return ObjectReader(node, "struct ProjectedTask")
      .optional("id", out.id)
      .optional("feature", out.feature)
      .optional("branch", out.branch)
      .optional("ownsResources", out.owns_resources)
      .read();
}

Status read_json(Node node, TasksReport& out) {
  return ObjectReader(node, "struct TasksReport").optional("flow", out.flow).optional("tasks", out.tasks).read();
}

std::expected<std::string, CoreError> tasks_projection(const std::filesystem::path& root) {
  MQ_TRY(require_present());
  return run_report("tasks", {"tasks", "--json", "-d", root.string()});
}

std::expected<TasksReport, CoreError> read_tasks_report(std::string_view bytes) {
  auto report = util::json::read_text<TasksReport>(bytes);
  if (!report) return std::unexpected(unreadable("tasks", report.error()));
  return std::move(*report);
}

std::expected<std::optional<std::string>, CoreError> artifact_of_task(const std::filesystem::path& root,
                                                                      std::string_view task) {
  // A projected task without an id reads as "", so an empty argument would otherwise match it.
  if (task.empty()) return std::nullopt;
  MQ_ASSIGN_OR_RETURN(const auto output, tasks_projection(root));
  MQ_ASSIGN_OR_RETURN(const auto report, read_tasks_report(output));
  for (const auto& projected : report.tasks) {
    // A match without a feature does not end the search: if T1 appears first with no feature and
    // then with "billing", the result is "billing".
    if (projected.id == task && !projected.feature.empty()) return projected.feature;
  }
  return std::nullopt;
}

std::expected<std::vector<std::string>, CoreError> artifact_of_branch(const std::filesystem::path& root,
                                                                      std::string_view branch) {
  if (branch.empty()) return std::vector<std::string>{};
  MQ_ASSIGN_OR_RETURN(const auto output, tasks_projection(root));
  MQ_ASSIGN_OR_RETURN(const auto report, read_tasks_report(output));
  std::vector<std::string> features;
  for (const auto& projected : report.tasks) {
    if (projected.branch != branch || projected.feature.empty()) continue;
    // The linear search keeps the order of first appearance: features b, a, b give b, a, which a
    // sorted set would reorder.
    if (std::find(features.begin(), features.end(), projected.feature) == features.end()) {
      features.push_back(projected.feature);
    }
  }
  return features;
}

std::expected<std::optional<std::vector<std::string>>, CoreError> owned_resources_from(std::string_view output,
                                                                                       std::string_view task) {
  MQ_ASSIGN_OR_RETURN(auto report, read_tasks_report(output));
  for (auto& projected : report.tasks) {
    // The first task with this id decides, even when its list is empty. An empty list therefore
    // means a known task that lists no resources, while no value means an unknown task.
    if (projected.id == task) return std::move(projected.owns_resources);
  }
  return std::nullopt;
}

std::expected<std::vector<std::string>, CoreError> launchable(const std::filesystem::path& root,
                                                              std::string_view id) {
  MQ_TRY(require_present());
  MQ_ASSIGN_OR_RETURN(const auto output,
                      run_report("tasks", {"tasks", "--pending", "--id", std::string(id), "--json", "-d", root.string()}));
  MQ_ASSIGN_OR_RETURN(auto report, read_tasks_report(output));
  std::vector<std::string> ids;
  // Calling front() on an empty vector is undefined, so a flow without waves must leave here.
  if (report.flow.waves.empty()) return ids;
  for (auto& entry : report.flow.waves.front().tasks) ids.push_back(LaunchableTask::into_id(std::move(entry)));
  return ids;
}

}  // namespace mq::governance::engine
