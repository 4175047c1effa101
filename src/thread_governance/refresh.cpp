// The thread governance refresh.
#include "thread_governance/refresh.h"

#include "diagnostics/diagnostics.h"
#include "git/chains.h"
#include "git/probes.h"
#include "git/worktree.h"
#include "governance/model/model.h"
#include "lib/app.h"
#include "lib/payloads.h"
#include "thread_governance/thread_root.h"
#include "threads/work_facts.h"
#include "threads/work_state.h"
#include "util/result.h"
#include "worker/report.h"

#include <fmt/format.h>

namespace mq::governance {
namespace {

using git::worktree::shown;

// The path as the user sees it below the worktree: relative when it lies under it.
std::string below(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const auto relative = path.lexically_relative(folder);
  if (relative.empty() || *relative.begin() == "..") return shown(path);
  return shown(relative);
}

// The work reports a finished chain leaves uncommitted in the governance root: a refresh does not
// wait for them, and git refuses a merge that would overwrite one, so none is ever lost.
bool is_work_report(const std::filesystem::path& folder, const std::filesystem::path& path) {
  // The slash limits the match to what lies inside the folder: work-reports/k1.json and a wholly
  // new folder listed as work-reports/ both match, but a plain file named work-reports does not,
  // nor does docs/work-reports/k4.json.
  const std::string relative = path.lexically_relative(folder).generic_string();
  return relative.starts_with(std::string(worker::report::reports_folder) + "/");
}

PiecesDone fact_of(std::optional<bool> done) {
  if (!done) return PiecesDone::unknown;
  return *done ? PiecesDone::yes : PiecesDone::no;
}

}  // namespace

std::string trunk_of(Cache& cache, const std::filesystem::path& root) {
  auto model = cache.model(root);
  // Two checks: the read may have failed, and a successful read may still hold no model.
  if (model && *model) {
    for (const auto& repository : (*model)->repositories) {
      if (repository.role == "governance" && !repository.default_branch.empty()) return repository.default_branch;
    }
  }
  return "main";
}

std::expected<bool, CoreError> governance_refresh_in(const std::filesystem::path& path,
                                                     const std::function<std::string()>& trunk) {
  // The checks run from cheap refusals to the merge, and every refusal made here comes before the
  // step that changes the worktree. A repository's main checkout is refused with the same error as
  // a folder that is no repository.
  if (!git::worktree::is_repo(path)) return std::unexpected(CoreError::root_missing_no_governance());
  MQ_ASSIGN_OR_RETURN(const bool linked, git::worktree::is_linked_worktree(path));
  if (!linked) return std::unexpected(CoreError::root_missing_no_governance());
  MQ_ASSIGN_OR_RETURN(const std::string branch, git::worktree::current_branch(path));
  // Git gives the word HEAD in place of a branch name when a commit is checked out directly.
  if (branch == "HEAD") {
    return std::unexpected(CoreError::governance_refresh_detached(shown(path), "origin/" + trunk()));
  }
  MQ_ASSIGN_OR_RETURN(const auto dirty, git::worktree::dirty_paths(path));
  std::vector<std::string> paths;
  for (const auto& entry : dirty) {
    if (!is_work_report(path, entry)) paths.push_back(below(path, entry));
  }
  if (!paths.empty()) return std::unexpected(CoreError::governance_refresh_dirty(std::move(paths)));
  return git::write::refresh_governance(path, trunk());
}

void refresh_pieces_of_thread(lib::App& app, std::string_view thread_id) {
  auto root = governance_root_of_thread(thread_id);
  if (!root) return;
  std::optional<bool> done;
  // Any failure to find the pieces leaves `done` empty, which is noted as unknown below.
  if (auto pieces = pty::session::pieces_of(*root)) {
    auto model = app.get<Cache>().model(root->path);
    if (model && *model) done = model::all_pieces_done(**model, *pieces);
  }
  // Noted even when unknown, so that a stale answer is replaced. The recompute has to follow,
  // since it derives the state from the facts.
  app.get<WorkFacts>().note(thread_id, [fact = fact_of(done)](WorkFact& facts) { facts.pieces_done = fact; });
  recompute_work_state(app, thread_id);
}

void announce_changed(lib::App& app, const std::filesystem::path& root) {
  // The entry is dropped before the event goes out; otherwise a listener that reads the model in
  // response could be handed the old one.
  app.get<Cache>().invalidate(root);
  if (auto failed = app.emit("governance_changed", lib::GovernanceChangedPayload{.root = shown(root)})) {
    diagnostics::warned(fmt::format("[governance] governance_changed could not be emitted: {}", *failed));
  }
}

std::expected<bool, CoreError> thread_governance_refresh(lib::App& app, std::string_view thread_id) {
  MQ_ASSIGN_OR_RETURN(const auto root, governance_root_of_thread(thread_id));
  // The trunk is passed as a function because finding it may mean running the engine for the
  // model, which a refusal for uncommitted files does not need.
  MQ_ASSIGN_OR_RETURN(const bool changed, governance_refresh_in(root.path, [&] {
                        return trunk_of(app.get<Cache>(), root.path);
                      }));
  if (changed) announce_changed(app, root.path);
  // Runs even when HEAD did not move, since the records of the thread's pieces may have changed.
  // It must come after announce_changed, so that the model is read from the merged tree and not
  // from the cache. A refused refresh returns earlier and leaves the fact as it was.
  refresh_pieces_of_thread(app, thread_id);
  return changed;
}

}  // namespace mq::governance
