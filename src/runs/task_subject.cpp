// The subject of a task's chain, what the model declares about its identifier, and the refusals.
#include <algorithm>

#include "developments/catalog.h"
#include "diagnostics/diagnostics.h"
#include "git/path_key.h"
#include "governance/launch/plan.h"
#include "paths/paths.h"
#include "runs/chain_roles.h"
#include "runs/task_chains.h"
#include "tasks/lookups.h"
#include "tasks/store.h"
#include "threads/registry.h"
#include "util/result.h"
#include "util/text.h"

namespace mq::runs {

// Resolves one task to its thread by way of the development it belongs to, using only the task
// list and the records passed in. task_subject below supplies both from disk and builds the full
// subject on the result. The steps run in order and the first that fails returns its error.
std::expected<ThreadOfTask, CoreError> thread_of_task_with_sets(
    const std::filesystem::path& task_list, const std::vector<developments::model::Development>& developments,
    std::uint64_t task_id) {
  const auto task = tasks::task_at(task_list, task_id);
  // A task that is absent and a task without a development get the same refusal. The check also
  // makes the dereferences of task->development below valid.
  if (!task || !task->development) return std::unexpected(CoreError::task_not_realized());
  const auto development = std::find_if(developments.begin(), developments.end(),
                                        [&](const auto& candidate) { return candidate.id == *task->development; });
  if (development == developments.end()) return std::unexpected(CoreError::task_development_missing(*task->development));
  MQ_ASSIGN_OR_RETURN(const auto governance, governance_root(developments::roots_of(*development)));
  MQ_ASSIGN_OR_RETURN(const auto plan, governance::launch::plan_raw(governance));
  ThreadOfTask out;
  // A plan that is absent is not an error: the sets stay empty and the thread is still looked up.
  // A failure while reading the plan has already returned.
  if (plan) out.sets = plan->sets;
  MQ_ASSIGN_OR_RETURN(out.thread_id, chain::governance_thread(*development, out.sets));
  return out;
}

// Loads every development and the task list afresh on each call, lets thread_of_task_with_sets
// find the thread, then widens that thread to its developments and roots through the registry.
std::expected<TaskSubject, CoreError> task_subject(const threads::registry::ThreadRegistry& registry,
                                                   std::uint64_t task_id) {
  MQ_ASSIGN_OR_RETURN(const auto dir, paths::developments_dir());
  MQ_ASSIGN_OR_RETURN(const auto catalog, developments::catalog::load_all(dir));
  MQ_ASSIGN_OR_RETURN(const auto list, tasks::app_path());
  MQ_ASSIGN_OR_RETURN(const auto found, thread_of_task_with_sets(list, catalog.records, task_id));
  MQ_ASSIGN_OR_RETURN(auto tuple, tuple_of(registry, found.thread_id));
  // Both look-ups read tuple.roots, so they must stay ahead of the return statement, which moves
  // the roots out of the tuple. The roots here are those of the whole tuple, not only those of the
  // task's own development.
  MQ_ASSIGN_OR_RETURN(auto governance, governance_root(tuple.roots));
  MQ_ASSIGN_OR_RETURN(const auto governed, the_governed_root(tuple.roots));
  return TaskSubject{.thread = std::move(tuple.thread),
                     .developments = std::move(tuple.developments),
                     .roots = std::move(tuple.roots),
                     .governance = std::move(governance),
                     .governed = governed.repo};
}

// Reads the model through the callback and passes it to declared_in. The caller never sees an
// error: no identifier, an unreadable model and an absent model all give an empty declaration, and
// only the unreadable one is logged.
DeclaredByModel declared_by_model(const std::filesystem::path& root, const std::string& identifier,
                                  const ModelSource& source) {
  // Tested before the callback runs, so a task without an identifier costs no read and logs no
  // warning.
  if (identifier.empty()) return {};
  const auto model = source(root);
  if (!model) {
    diagnostics::warned("[runs] the model of " + util::text::escaped_for_log(root.string()) +
                        " could not be read, so the requirement travels with what it always carried: " +
                        util::text::escaped_for_log(model.error().to_string()));
    return {};
  }
  // The outer test covered a failed read; this one covers a read that succeeded and found no
  // model, which is ordinary and stays silent.
  if (!*model) return {};
  return declared_in(**model, identifier);
}

// Scans every feature to the end instead of stopping at the first match, because an identifier
// counts only when it is unique in the whole model. If two features each hold a task "T1", the
// result is empty rather than the first of them.
DeclaredByModel declared_in(const governance::model::GovernanceModel& model, const std::string& identifier) {
  const governance::model::GovernanceTask* found = nullptr;
  for (const auto& feature : model.features) {
    for (const auto& task : feature.tasks) {
      if (task.id != identifier) continue;
      if (found != nullptr) {
        diagnostics::warned("[runs] more than one task of the model declares '" + util::text::escaped_for_log(identifier) +
                            "', so none is chosen and the requirement travels with what it always carried");
        return {};
      }
      found = &task;
    }
  }
  if (found == nullptr) return {};
  DeclaredByModel out{.summary = found->summary,
                      .spec = found->spec,
                      .depends_on = found->depends_on,
                      .owns_resources = found->owns_resources,
                      .repository = std::nullopt};
  if (found->repository.empty()) return out;
  const governance::model::GovernedRepo* repository = nullptr;
  for (const auto& candidate : model.repositories) {
    if (candidate.id != found->repository) continue;
    // Two repositories sharing the id make the reference ambiguous. Only the repository is left
    // out; the summary, spec, dependencies and resources already gathered are still returned.
    if (repository != nullptr) return out;
    repository = &candidate;
  }
  // An empty path is left out too, so a repository that is present has a path that the refusal
  // below can compare.
  if (repository != nullptr && !repository->path.empty()) out.repository = {repository->id, repository->path};
  return out;
}

// Makes two separate checks. The first refuses when at least one owned folder exists under
// governance and nothing ties the list to the governed root; the second refuses when the declared
// repository is not the governed one. An empty resource list passes the first check.
std::expected<void, CoreError> refuse_what_the_model_places_elsewhere(const DeclaredByModel& declared,
                                                                      const std::filesystem::path& governance,
                                                                      const std::filesystem::path& governed) {
  std::vector<std::string> remembered;
  bool stopped = false;
  for (const auto& entry : declared.owns_resources) {
    const std::string fixed = entry.substr(0, entry.find_first_of("*?["));
    const auto slash = fixed.rfind('/');
    // An entry such as "README.md" or "*.md" has no folder to test, so it settles nothing about
    // the place. One such entry ends the first check for the whole list.
    if (slash == std::string::npos || slash == 0) {
      stopped = true;
      break;
    }
    const std::string folder = fixed.substr(0, slash);
    std::error_code error;
    // Joined as text: a folder part that starts with "/" stays below the root.
    if (std::filesystem::is_directory(governed.string() + "/" + folder, error)) {
      // A single folder found in the governed root is enough to drop the first refusal, even if
      // earlier entries were already remembered. That is why the flag is kept apart from the list.
      stopped = true;
      break;
    }
    // The entry is kept whole, wildcard included, for the error. A folder found in neither root is
    // not remembered and does not stop the loop.
    if (std::filesystem::is_directory(governance.string() + "/" + folder, error)) remembered.push_back(entry);
  }
  if (!stopped && !remembered.empty()) {
    return std::unexpected(CoreError::chain_task_outside_governed_root(remembered, governance.string()));
  }
  // Runs even when the loop above stopped early, since a declared repository is evidence of its
  // own.
  if (declared.repository && !git::worktree::same_path(declared.repository->second, governed)) {
    return std::unexpected(CoreError::chain_task_in_other_repository({.repository = declared.repository->first,
                                                                      .path = declared.repository->second,
                                                                      .governed = governed.string()}));
  }
  return {};
}

}  // namespace mq::runs
