// Development deletion: reservations, the checks and the destruction.
#include "developments/destroy.h"

#include <fmt/format.h>

#include <algorithm>

#include "catalog/catalog.h"
#include "developments/catalog.h"
#include "diagnostics/diagnostics.h"
#include "git/probes.h"
#include "tasks/writers.h"
#include "threads/deletion.h"
#include "threads/registry.h"
#include "util/file_id.h"
#include "util/result.h"

namespace mq::developments::destroy {

namespace {

using git::worktree::Leftover;

// Role-thread ids that cannot name a file never reach a removal: they are reported instead.
bool names_a_file(const std::string& id) { return util::is_safe_file_id(id); }

// Gives one text for each root whose work is not known to be integrated; merged and gone branches
// add nothing. The caller must have checked that record.roots is set, because it is dereferenced
// here.
std::vector<std::string> unconfirmed_unmerged(const model::Development& record) {
  std::vector<std::string> texts;
  const auto states = merge_states(record);
  const auto& roots = *record.roots;
  // merge_states returns one entry per root in record order, so index i means the same root in
  // both lists.
  for (std::size_t i = 0; i < states.size(); ++i) {
    const auto& branch = roots[i].branch;
    if (const auto* unmerged = std::get_if<git::worktree::Unmerged>(&states[i])) {
      texts.push_back(fmt::format("{} ({} commits sin integrar)", branch, unmerged->ahead));
    } else if (const auto* unknown = std::get_if<git::worktree::Unknown>(&states[i])) {
      texts.push_back(fmt::format("{} (no se pudo comprobar: {})", branch, unknown->reason));
    }
  }
  return texts;
}

}  // namespace

// Role threads alone are enough: a record with threads and no roots still has something to stop
// and forget.
bool is_launched(const model::Development& record) {
  return (record.roots && !record.roots->empty()) || (record.threads && !record.threads->empty());
}

std::vector<RootDirty> dirty_check(const model::Development& record) {
  std::vector<std::string> instructions;
  // The documents of all roles are gathered first, because each root's changes are compared with
  // the whole set, whichever role a document belongs to.
  for (const auto& thread : record.threads.value_or(std::vector<model::DevelopmentThread>{})) {
    if (thread.instructions) instructions.push_back(*thread.instructions);
  }
  std::vector<RootDirty> out;
  for (const auto& root : record.roots.value_or(std::vector<model::DevelopmentRoot>{})) {
    std::error_code error;
    // The error_code overload reports a failed lookup instead of throwing, so one unreadable
    // folder does not end the loop.
    const bool inspectable = std::filesystem::exists(root.worktree, error) && !error;
    bool dirty = false;
    if (inspectable && !git::worktree::is_empty_dir(root.worktree)) {
      auto changed = git::worktree::dirty_paths(root.worktree);
      // One changed path that matches no instruction document is enough. With ROLE.md as an
      // instruction document, a change to it alone leaves the root clean, and a new work.txt
      // beside it makes the root dirty.
      dirty = !changed || std::ranges::any_of(*changed, [&](const std::filesystem::path& path) {
        return std::ranges::none_of(instructions,
                                    [&](const std::string& doc) { return git::worktree::same_path(path, doc); });
      });
    }
    out.push_back({root.worktree, dirty});
  }
  return out;
}

git::worktree::MergeState branch_merge_state(const std::filesystem::path& repository, const std::string& branch) {
  // "HEAD" is what a detached tree reports as its branch; git would call it gone, which counts
  // as integrated, while its commits may be on no branch at all.
  if (branch == "HEAD") return git::worktree::Unknown{"HEAD is detached: its commits may be on no branch"};
  return git::worktree::merge_state(repository, branch, {});
}

std::vector<git::worktree::MergeState> merge_states(const model::Development& record) {
  std::vector<git::worktree::MergeState> out;
  for (const auto& root : record.roots.value_or(std::vector<model::DevelopmentRoot>{})) {
    out.push_back(branch_merge_state(root.repo, root.branch));
  }
  return out;
}

// Flattens the state into one object that has the same keys whatever the state. Unmerged with 3
// commits gives merged false and ahead 3, with into and unknown null.
nlohmann::ordered_json root_merge(const std::string& repo, const std::string& branch,
                                  const git::worktree::MergeState& state) {
  bool merged = false;
  bool gone = false;
  std::uint64_t ahead = 0;
  nlohmann::ordered_json into = nullptr;
  nlohmann::ordered_json unknown = nullptr;
  if (const auto* m = std::get_if<git::worktree::Merged>(&state)) {
    merged = true;
    into = m->into;
  } else if (const auto* u = std::get_if<git::worktree::Unmerged>(&state)) {
    ahead = u->ahead;
  } else if (std::holds_alternative<git::worktree::Gone>(state)) {
    // A branch that no longer exists counts as merged; gone tells it apart from one found
    // integrated.
    merged = true;
    gone = true;
  } else if (const auto* k = std::get_if<git::worktree::Unknown>(&state)) {
    unknown = k->reason;
  }
  return {{"repo", repo},   {"merged", merged},   {"ahead", ahead}, {"branch", branch},
          {"into", into},   {"unknown", unknown}, {"gone", gone}};
}

// Works in a fixed order: refusals, stopping, worktrees and branches, thread records, and the
// development's record last. That record holds the lists this function works from, so keeping it
// until the end leaves a failed deletion something to be repeated from.
std::expected<Destroyed, CoreError> destroy(threads::registry::ThreadRegistry& registry,
                                            threads::registry::StopSeam& stop, const model::Development& record,
                                            const DestroyRequest& request) {
  const auto roots = record.roots.value_or(std::vector<model::DevelopmentRoot>{});
  const auto threads = record.threads.value_or(std::vector<model::DevelopmentThread>{});
  // Uncommitted changes are checked before unintegrated branches, so a development with both
  // reports just the dirty folders until confirm_dirty is set.
  if (!request.confirm_dirty) {
    std::vector<std::string> dirty;
    for (const auto& root : dirty_check(record)) {
      if (root.dirty) dirty.push_back(root.root);
    }
    if (!dirty.empty()) return std::unexpected(CoreError::development_dirty(record.id, std::move(dirty)));
  }
  // The test of record.roots is also what makes the dereference inside unconfirmed_unmerged valid.
  if (!request.confirm_unmerged && record.roots) {
    auto texts = unconfirmed_unmerged(record);
    if (!texts.empty()) return std::unexpected(CoreError::development_unmerged(record.id, std::move(texts)));
  }
  // What runs in the role threads may still be using the worktrees, so it is stopped before
  // take_back removes them.
  for (const auto& thread : threads) {
    if (names_a_file(thread.id)) threads::registry::stop_what_runs(thread.id, stop);
  }
  std::vector<Leftover> leftovers;
  // Each root is tried even when an earlier one left something, so the caller learns of all
  // leftovers at once.
  for (const auto& root : roots) {
    for (auto& leftover : threads::registry::take_back({root.repo, root.worktree, root.role}, root.branch)) {
      leftovers.push_back(std::move(leftover));
    }
  }
  // A leftover that git still holds ends the deletion; the other kinds are carried along as texts.
  const bool git_kept = std::ranges::any_of(leftovers, [](const Leftover& l) { return l.kind == Leftover::Kind::in_git; });
  std::vector<std::string> left;
  for (const auto& leftover : leftovers) left.push_back(leftover.into_text());
  // Returns before any thread record is forgotten, so the development still lists its roots and
  // threads. The error carries the texts of all leftovers, not just those in git.
  if (git_kept) return std::unexpected(CoreError::development_not_fully_removed(record.id, std::move(left)));

  Destroyed out;
  for (const auto& thread : threads) {
    if (!names_a_file(thread.id)) {
      left.push_back(fmt::format("el registro del hilo-rol «{}»: the id cannot name a record file", thread.id));
      continue;
    }
    // A thread record that cannot be removed is reported and the loop goes on; thread_ids names
    // just those that were forgotten.
    if (auto forgotten = registry.forget_record(request.threads_dir, thread.id); forgotten) {
      out.thread_ids.push_back(thread.id);
    } else {
      left.push_back(fmt::format("el registro del hilo-rol «{}»: {}", thread.id, forgotten.error().to_string()));
    }
    tasks::forget(thread.id);
  }
  if (auto removed = mq::catalog::remove(request.developments_dir, record.id); !removed) {
    // Named in what stayed, so that nobody is told that nothing was touched.
    left.push_back(fmt::format("{} ({})", (request.developments_dir / (record.id + ".json")).string(),
                               removed.error().to_string()));
    return std::unexpected(CoreError::development_not_fully_removed(record.id, std::move(left)));
  }
  // Success can still carry texts: leftovers outside git and thread records that stayed.
  out.left_behind = std::move(left);
  return out;
}

// Gives success and failure the same four keys. On failure threadIds is empty.
nlohmann::ordered_json delete_finished_payload(const std::string& id, const std::expected<Destroyed, CoreError>& outcome) {
  std::vector<std::string> left;
  std::vector<std::string> thread_ids;
  if (outcome) {
    left = outcome->left_behind;
    thread_ids = outcome->thread_ids;
  } else if (outcome.error().kind() == "developmentNotFullyRemoved") {
    if (const auto* texts = outcome.error().texts("leftBehind")) left = *texts;
  }
  return {{"id", id}, {"ok", outcome.has_value()}, {"leftBehind", left}, {"threadIds", thread_ids}};
}

}  // namespace mq::developments::destroy
