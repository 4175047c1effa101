// The tasks projection (`quillaret tasks --json -d <root>`): every task of a governance root with
// its feature, branch and owned resources, and the flow in which the engine would launch them.
// Read only; never written back. Every engine run needs only the engine's presence.
#pragma once

#include "util/core_error.h"
#include "util/json_read.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace mq::governance::engine {

// One entry of a wave: a bare id (a string) or an object with an `id` (`Named`).
struct LaunchableTask {
  struct Named {
    std::string id;
  };
  std::variant<std::string, Named> entry;

  // The entry's identifier, consuming it.
  [[nodiscard]] static std::string into_id(LaunchableTask entry);
};

struct TasksWave {
  std::vector<LaunchableTask> tasks;
};

struct TasksFlow {
  std::vector<TasksWave> waves;
};

struct ProjectedTask {
  std::string id;
  std::string feature;
  std::string branch;
  std::vector<std::string> owns_resources;
};

struct TasksReport {
  TasksFlow flow;
  std::vector<ProjectedTask> tasks;
};

// Runs the projection at `root` and returns its standard output unread. engineUnavailable
// ("0.3.0") without the engine; engineFailed for a failed start or a status other than 0.
[[nodiscard]] std::expected<std::string, CoreError> tasks_projection(const std::filesystem::path& root);

// Reads a projection; a fault is engineFailed "la proyección de `quillaret tasks` no se pudo leer: …".
[[nodiscard]] std::expected<TasksReport, CoreError> read_tasks_report(std::string_view bytes);

// The feature of the first projected task with this id and a feature; none for an empty id
// (nothing is run) or when no task matches.
[[nodiscard]] std::expected<std::optional<std::string>, CoreError> artifact_of_task(
    const std::filesystem::path& root, std::string_view task);

// The features of the tasks on `branch`, without repeats, in order of first appearance: empty for
// none (also for an empty branch, without running anything), one for one, several for several.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> artifact_of_branch(
    const std::filesystem::path& root, std::string_view branch);

// The owned resources of the first projected task with this id, from a projection the caller ran;
// none when no task has the id.
[[nodiscard]] std::expected<std::optional<std::vector<std::string>>, CoreError> owned_resources_from(
    std::string_view output, std::string_view task);

// The identifiers of the first wave of `quillaret tasks --pending --id <id> --json -d <root>`;
// empty without waves.
[[nodiscard]] std::expected<std::vector<std::string>, CoreError> launchable(const std::filesystem::path& root,
                                                                           std::string_view id);

[[nodiscard]] util::json::Status read_json(util::json::Node node, LaunchableTask& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, TasksWave& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, TasksFlow& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, ProjectedTask& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, TasksReport& out);

}  // namespace mq::governance::engine
