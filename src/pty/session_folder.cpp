// The session folder, the launch target and the launch's work facts.
#include "pty/session_folder.h"

#include "agents/store.h"
#include "developments/catalog.h"
#include "paths/paths.h"
#include "pty/neighbours.h"
#include "pty/registry.h"
#include "threads/work_facts.h"
#include "threads/work_state.h"
#include "util/result.h"

namespace mq::pty::session {
namespace {

using threads::model::Role;
using threads::model::Root;
using threads::model::Thread;

// Only an id that the catalog does not hold falls back to the thread's own roots. An error from
// finding or loading the catalog is returned, so it is not mistaken for an unknown development.
std::expected<std::vector<Root>, CoreError> candidate_roots(const Thread& thread) {
  if (!thread.development_id) return thread.roots;
  MQ_ASSIGN_OR_RETURN(const auto folder, paths::developments_dir());
  MQ_ASSIGN_OR_RETURN(const auto catalog, developments::catalog::load_all(folder));
  for (const auto& development : catalog.records) {
    if (development.id == *thread.development_id) return developments::roots_of(development);
  }
  return thread.roots;
}

}  // namespace

std::expected<std::filesystem::path, CoreError> session_cwd(const Thread& thread) {
  // A document given as a bare file name has no parent path and is passed over. With
  // "/a/b/role.md" the folder is "/a/b", and neither the catalog nor the roots are looked at.
  if (const auto document = neighbours().role_instructions(thread); document && document->has_parent_path()) {
    return document->parent_path();
  }
  MQ_ASSIGN_OR_RETURN(const auto roots, candidate_roots(thread));
  // Also guards the front() call at the end, which needs at least one root.
  if (roots.empty()) return std::unexpected(CoreError::thread_not_found(thread.id + " (it has no roots)"));
  // With roots A (another role), B and C (both governance) the result is B; without any governance
  // root it is A.
  for (const Root& root : roots) {
    if (root.role == Role::governance) return std::filesystem::path(root.worktree);
  }
  return std::filesystem::path(roots.front().worktree);
}

std::expected<LaunchTarget, CoreError> launch_target(const Thread& thread, std::string_view profile_id) {
  MQ_ASSIGN_OR_RETURN(auto profile, agents::profile::load(profile_id));
  MQ_ASSIGN_OR_RETURN(auto folder, session_cwd(thread));
  return LaunchTarget{.profile = std::move(profile), .folder = std::move(folder)};
}

std::expected<LaunchTarget, CoreError> launch_target(const Thread& thread) {
  return launch_target(thread, thread.agent_profile_id);
}

// The result of note is dropped, so a fact that could not be recorded does not stop the launch.
void note_launch_attempt(lib::App& app, std::string_view thread_id) {
  (void)app.get<WorkFacts>().note(thread_id, [](WorkFact& fact) { fact.launch_attempted = true; });
}

// The three facts change in one callback. Clearing the last two matters for a thread that ran
// before: its earlier end would otherwise still stand beside the new session.
void note_session_started(lib::App& app, std::string_view thread_id) {
  (void)app.get<WorkFacts>().note(thread_id, [](WorkFact& fact) {
    fact.launch_attempted = true;
    fact.session_ended = false;
    fact.agent_absent = false;
  });
  // Comes after note has returned, so that the work state is computed from the facts just set.
  recompute_work_state(app, thread_id);
}

}  // namespace mq::pty::session

namespace mq::pty::registry {

// Counterpart of note_session_started. It sets the launch fact as well, so an ended session counts
// as launched even if no start was noted; agent_absent keeps its value.
void note_session_ended(lib::App& app, std::string_view thread_id) {
  (void)app.get<WorkFacts>().note(thread_id, [](WorkFact& fact) {
    fact.launch_attempted = true;
    fact.session_ended = true;
  });
  recompute_work_state(app, thread_id);
}

}  // namespace mq::pty::registry
