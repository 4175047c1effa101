// Pending-task queries and their records.
#include "governance/engine/pending.h"

#include "governance/engine/failure.h"
#include "util/json_fields.h"
#include "util/result.h"

namespace mq::governance::engine {

using util::json::Node;
using util::json::ObjectReader;
using util::json::Status;
using Json = nlohmann::ordered_json;
namespace json = util::json;

// Asks the engine for an artifact's tasks, reads the report into typed records and writes those
// back as JSON. run_pending builds the command and returns the raw output; the two functions
// ending in "_from" parse it, and pending_tasks and pending_tasks_all join both steps. One generic
// reader and one generic writer serve the two task types, with a field table for each.
std::string_view word_of(PendingKind kind) {
  return kind == PendingKind::development ? "development" : "governance";
}

namespace {

// Used for reading and for writing, so a key renamed here changes both what is accepted from the
// engine and what is sent on. Only the id is required.
constexpr auto development_task_fields = std::tuple{
    json::required("id", &PendingDevelopmentTask::id),
    json::optional("summary", &PendingDevelopmentTask::summary),
    json::optional("status", &PendingDevelopmentTask::status),
    json::optional("ready", &PendingDevelopmentTask::ready),
    json::optional("blockedBy", &PendingDevelopmentTask::blocked_by),
    json::optional("ownsResources", &PendingDevelopmentTask::owns_resources),
};

constexpr auto task_fields = std::tuple{
    json::required("id", &PendingTask::id),
    json::optional("summary", &PendingTask::summary),
    json::optional("status", &PendingTask::status),
    json::optional("kind", &PendingTask::kind),
    json::optional("spec", &PendingTask::spec),
    json::optional("dependsOn", &PendingTask::depends_on),
    json::optional("ready", &PendingTask::ready),
    json::optional("blockedBy", &PendingTask::blocked_by),
    json::optional("pending", &PendingTask::pending),
    json::optional("ownsResources", &PendingTask::owns_resources),
};

}  // namespace

Status read_json(Node node, PendingDevelopmentTask& out) {
  return ObjectReader(node, "struct PendingDevelopmentTask").fields(out, development_task_fields).read();
}

Status read_json(Node node, PendingTask& out) {
  return ObjectReader(node, "struct PendingTask").fields(out, task_fields).read();
}

namespace {

// The engine's report before it is tied to an artifact; it has no field for the id that was asked
// for.
template <class Task>
struct Report {
  std::string root;
  std::optional<std::string> empty;
  std::vector<Task> tasks;
};

// None of the three report keys is required, though each task listed still needs its id. The type
// name passed to the reader depends on the task type.
template <class Task>
Status read_json(Node node, Report<Task>& out) {
  return ObjectReader(node, std::is_same_v<Task, PendingTask> ? "struct PendingTasksReport" : "struct PendingReport")
      .optional("root", out.root)
      .optional("empty", out.empty)
      .optional("tasks", out.tasks)
      .read();
}

template <class Task>
std::expected<PendingPiece<Task>, CoreError> read_piece(std::string_view output, std::string_view id) {
  auto report = util::json::read_text<Report<Task>>(output);
  if (!report) return std::unexpected(unreadable("tasks", report.error()));
  // The artifact is the id the caller asked with, not something read from the output.
  return PendingPiece<Task>{.artifact = std::string(id),
                            .empty = std::move(report->empty),
                            .root = std::move(report->root),
                            .tasks = std::move(report->tasks)};
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Json to_json(const PendingDevelopmentTask& task) { return json::write_fields(task, development_task_fields); }
// A task without a kind or a spec shows null for it.
Json to_json(const PendingTask& task) { return json::write_fields(task, task_fields, json::Absent::null); }

template <class Task>
Json piece_json(const PendingPiece<Task>& piece) {
  Json out;
  out["artifact"] = piece.artifact;
  out["empty"] = optional_text(piece.empty);
  out["root"] = piece.root;
  // Set before the loop so that a piece without tasks still shows an empty list instead of lacking
  // the key.
  out["tasks"] = Json::array();
  for (const auto& task : piece.tasks) out["tasks"].push_back(to_json(task));
  return out;
}

}  // namespace

// Needs only the engine's presence, with no minimum version. Kind development gives "tasks
// --pending --kind development --id <id> --json -d <root>"; without a kind, "--pending" and
// "--kind" are both left out, so the query is not narrowed to pending tasks.
std::expected<std::string, CoreError> run_pending(const std::filesystem::path& root, std::string_view id,
                                                  std::optional<PendingKind> kind) {
  MQ_TRY(require_present());
  std::vector<std::string> args{"tasks"};
  if (kind) args.insert(args.end(), {"--pending", "--kind", std::string(word_of(*kind))});
  args.insert(args.end(), {"--id", std::string(id), "--json", "-d", root.string()});
  return run_report("tasks", args);
}

// Takes the output as text, so a report can be read without running the engine.
std::expected<PendingDevelopment, CoreError> pending_tasks_from(std::string_view output, std::string_view id) {
  return read_piece<PendingDevelopmentTask>(output, id);
}

std::expected<PendingTasks, CoreError> pending_tasks_all_from(std::string_view output, std::string_view id) {
  MQ_ASSIGN_OR_RETURN(auto piece, read_piece<PendingTask>(output, id));
  // By reference, because the changes must reach the piece that is returned.
  for (auto& task : piece.tasks) {
    // An empty text is treated as absent, so kind and spec are written as null and callers have
    // one form of "none" to test for.
    if (task.kind && task.kind->empty()) task.kind.reset();
    if (task.spec && task.spec->empty()) task.spec.reset();
  }
  return piece;
}

// The kind only shapes the command: governance tasks are read into the same record type as
// development ones.
std::expected<PendingDevelopment, CoreError> pending_tasks(const std::filesystem::path& root, std::string_view id,
                                                           PendingKind kind) {
  MQ_ASSIGN_OR_RETURN(const auto output, run_pending(root, id, kind));
  return pending_tasks_from(output, id);
}

// No kind is passed, and the fuller record type is used, which has the kind, spec and dependencies
// of each task.
std::expected<PendingTasks, CoreError> pending_tasks_all(const std::filesystem::path& root, std::string_view id) {
  MQ_ASSIGN_OR_RETURN(const auto output, run_pending(root, id, std::nullopt));
  return pending_tasks_all_from(output, id);
}

Json to_json(const PendingDevelopment& piece) { return piece_json(piece); }
Json to_json(const PendingTasks& piece) { return piece_json(piece); }

}  // namespace mq::governance::engine
