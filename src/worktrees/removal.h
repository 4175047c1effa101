// Removing orphan worktrees: the reservation of projects whose removal is queued or running, the
// delete worker's job, and the removal itself, which re-classifies every requested path and
// either refuses the whole request or stops what works in each slot and retires it.
#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "lib/app.h"
#include "developments/reservations.h"
#include "util/core_error.h"
#include "worktrees/classify.h"
#include "worktrees/subject.h"

namespace mq::pty::registry {
class SessionRegistry;
}  // namespace mq::pty::registry
namespace mq::pty::shell {
class ShellRegistry;
}  // namespace mq::pty::shell

namespace mq::worktrees::orphans {

// The projects whose orphan removal is queued or running; orphansAlreadyRemoving.
class Removing : public developments::Reservations<&CoreError::orphans_already_removing> {};
using Reserved = developments::ReservedId<Removing>;

// What the user confirmed for one path. With such entries, a confirmation counts for a path only
// when both the request's flag and the path's entry carry it.
struct PathConfirmation {
  std::string path;
  bool confirm_dirty = false;
  bool confirm_unmerged = false;
  bool confirm_stop_sessions = false;
};

struct OrphansJob {
  Subject subject;
  std::vector<std::string> paths;  // in the caller's order
  bool confirm_dirty = false;
  bool confirm_unmerged = false;
  bool confirm_stop_sessions = false;
  std::optional<std::vector<PathConfirmation>> confirmations;
};

struct RemovalOutcome {
  std::vector<std::string> removed;
  std::vector<std::string> left_behind;
  std::optional<std::string> refusal;
  [[nodiscard]] bool ok() const { return !refusal && left_behind.empty(); }
};

// Pass 1 classifies every path (no progress) and refuses the whole request at the first path
// that may not go; pass 2 stops each slot's sessions, terminals and consoles (never a run) and
// retires it, reporting `removing` progress. Never fails. Delete worker.
[[nodiscard]] RemovalOutcome remove(const OrphansJob& job, const Registers& registers, const LiveProcesses& live,
                                    pty::registry::SessionRegistry& sessions, pty::shell::ShellRegistry& shells,
                                    const ProgressSink& progress);

// {projectId, ok, removed, leftBehind, refusal}.
[[nodiscard]] nlohmann::ordered_json finished_payload(const std::string& project_id, const RemovalOutcome& outcome);

// The worker's side: holds the project's reservation, reads the registers, takes the snapshot of
// live processes, removes, emits `worktrees_orphans_finished`, then frees the project. Delete
// worker only.
void serve_orphans_removal(lib::App& app, const OrphansJob& job);

}  // namespace mq::worktrees::orphans
