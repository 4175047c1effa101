// Pending-task reports: the tasks still to do of one piece of work, of one kind
// (`tasks --pending --kind <kind> --id <id>`) or all of them (`tasks --id <id>`), and the records
// in which they travel to the window. Presence of the engine is enough; nothing is kept.
#pragma once

#include "util/core_error.h"
#include "util/json_read.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::governance::engine {

enum class PendingKind { development, governance };
[[nodiscard]] std::string_view word_of(PendingKind kind);

struct PendingDevelopmentTask {
  std::string id;
  std::string summary;
  std::string status;
  bool ready = false;
  std::vector<std::string> blocked_by;
  std::vector<std::string> owns_resources;
  friend bool operator==(const PendingDevelopmentTask&, const PendingDevelopmentTask&) = default;
};

struct PendingTask {
  std::string id;
  std::string summary;
  std::string status;
  std::optional<std::string> kind;
  std::optional<std::string> spec;
  std::vector<std::string> depends_on;
  bool ready = false;
  std::vector<std::string> blocked_by;
  // False marks a task that is done.
  bool pending = false;
  std::vector<std::string> owns_resources;
  friend bool operator==(const PendingTask&, const PendingTask&) = default;
};

// What the window gets per piece: `artifact` is the identifier asked for, not a report value.
template <class Task>
struct PendingPiece {
  std::string artifact;
  std::optional<std::string> empty;
  std::string root;
  std::vector<Task> tasks;
  friend bool operator==(const PendingPiece&, const PendingPiece&) = default;
};
using PendingDevelopment = PendingPiece<PendingDevelopmentTask>;
using PendingTasks = PendingPiece<PendingTask>;

// Runs the query and returns its output unread: `tasks [--pending --kind <kind>] --id <id> --json
// -d <root>`. engineUnavailable ("0.3.0") without the engine, nothing started; engineFailed.
[[nodiscard]] std::expected<std::string, CoreError> run_pending(const std::filesystem::path& root,
                                                                std::string_view id,
                                                                std::optional<PendingKind> kind);
[[nodiscard]] std::expected<PendingDevelopment, CoreError> pending_tasks(const std::filesystem::path& root,
                                                                         std::string_view id, PendingKind kind);
[[nodiscard]] std::expected<PendingTasks, CoreError> pending_tasks_all(const std::filesystem::path& root,
                                                                       std::string_view id);
// Reads the report of all tasks; an empty `kind` or `spec` becomes absent.
[[nodiscard]] std::expected<PendingTasks, CoreError> pending_tasks_all_from(std::string_view output,
                                                                            std::string_view id);
// Reads the report of one kind.
[[nodiscard]] std::expected<PendingDevelopment, CoreError> pending_tasks_from(std::string_view output,
                                                                              std::string_view id);

// The window's records: every key, in order; absent `empty`, `kind` and `spec` as null.
[[nodiscard]] nlohmann::ordered_json to_json(const PendingDevelopment& piece);
[[nodiscard]] nlohmann::ordered_json to_json(const PendingTasks& piece);

[[nodiscard]] util::json::Status read_json(util::json::Node node, PendingDevelopmentTask& out);
[[nodiscard]] util::json::Status read_json(util::json::Node node, PendingTask& out);

}  // namespace mq::governance::engine
