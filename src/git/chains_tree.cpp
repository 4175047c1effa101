// Chains that change a tree's history or content: development merge, governance refresh,
// worktree reset and clone.
#include "git/chains.h"

#include "git/probes.h"
#include "git/refs.h"
#include "git/reset_records.h"
#include "git/text.h"
#include "git/warn.h"
#include "git/worktree.h"
#include "git/write.h"
#include "util/text.h"

#include <fmt/format.h>

#include <system_error>
#include <unistd.h>

namespace mq::git::write {
namespace {

// The abort's own words: a git failure's text without the display prefix, else its display.
std::string said_by(const CoreError& error) {
  if (const std::string* text = git_error_text(error)) return *text;
  return display(error);
}

// The text with a full stop at its end, so that another sentence can follow it.
std::string with_stop(std::string text) {
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// Whether git's own state has a merge under way in root: what the next commit there would finish
// as a merge commit, whatever the index shows.
bool merge_recorded(const std::filesystem::path& root) {
  return exits_zero(root, {"rev-parse", "-q", "--verify", "MERGE_HEAD"});
}

bool merge_left(const std::filesystem::path& root) {
  if (merge_recorded(root)) return true;
  const auto paths = unmerged_paths(root);
  return !paths || !paths->empty();
}

// Puts the worktree back as it was before a merge that did not end in a commit: "merge --abort",
// else "reset --merge" (which also clears unmerged paths that git has no merge to abort for). Yields
// nothing once git shows no merge under way, else what git said with how the user ends the merge.
std::optional<std::string> undo_merge(const Held& held) {
  const std::filesystem::path& root = held.root();
  const std::pair<worktree::Args, std::string_view> ways[] = {
      {{"merge", "--abort"}, "aborting the merge"}, {{"reset", "--merge"}, "resetting the merge"}};
  std::vector<std::string> said;
  for (const auto& [args, step] : ways) {
    auto ran = run_gesture_held_saying(held, git_gesture(root, args, std::string(step)));
    if (!ran) {
      said.push_back(said_by(ran.error()));
      continue;
    }
    if (!merge_left(root)) return std::nullopt;
  }
  if (said.empty()) said.emplace_back("git still shows the merge under way");
  return fmt::format("{} A merge is still in progress in {}: end it with \"git merge --abort\" there before "
                     "anything is committed there, or that commit finishes this merge.",
                     with_stop(text::join(said, "; ")), worktree::shown(root));
}

struct Settled {
  std::string merge_said;              // the merge's own failure, without the display prefix
  std::vector<std::string> paths;      // the conflicting paths; none when git failed otherwise
  std::optional<std::string> left;     // set when the merge could not be undone: what git said
};

// After a merge that did not end in a commit. Git can fail after it has recorded the merge
// (MERGE_HEAD written, the index not: "Unable to write index." while another process holds
// index.lock), leaving no unmerged path but a merge that the next commit would finish; so the
// merge is undone whenever git records one or a path is unmerged. Otherwise the merge's own error
// comes back (or the unmerged paths' read error), nothing having changed.
std::expected<Settled, CoreError> settle_failed_merge(const Held& held, CoreError merge_error) {
  const bool recorded = merge_recorded(held.root());
  auto paths = unmerged_paths(held.root());
  if (!recorded) {
    if (!paths) return std::unexpected(std::move(paths).error());
    if (paths->empty()) return std::unexpected(std::move(merge_error));
  }
  Settled settled{.merge_said = said_by(merge_error), .paths = {}, .left = undo_merge(held)};
  if (paths) settled.paths = std::move(*paths);
  return settled;
}

// A merge that failed without a conflict, undone or not: git's own words, then what became of it.
CoreError failed_without_conflict(const Settled& settled, std::string_view tree) {
  if (!settled.left) {
    return git_error(fmt::format("{} The merge was aborted and the {} worktree is as it was.",
                                 with_stop(settled.merge_said), tree));
  }
  return git_error(fmt::format("{} The merge could NOT be aborted, so the {} worktree is left half-merged. Git said: {}",
                               with_stop(settled.merge_said), tree, *settled.left));
}

// The form a path is compared in when deciding whether a clone lands inside a known repository.
std::filesystem::path canonical_form(const std::filesystem::path& path) {
  std::error_code error;
  auto canonical = std::filesystem::canonical(path, error);
  return error ? path.lexically_normal() : canonical;
}

// The destination made canonical through its nearest existing ancestor.
std::filesystem::path canonical_destination(const std::filesystem::path& destination) {
  std::vector<std::filesystem::path> missing;
  std::filesystem::path probe = destination.lexically_normal();
  std::error_code error;
  while (!std::filesystem::exists(std::filesystem::symlink_status(probe, error))) {
    if (!probe.has_filename() || !probe.has_parent_path() || probe == probe.parent_path()) {
      return canonical_form(destination);
    }
    missing.push_back(probe.filename());
    probe = probe.parent_path();
  }
  std::filesystem::path out = canonical_form(probe);
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) out /= *it;
  return out;
}

// The last step of a reset: whatever the tree still shows is reported, not hidden.
std::expected<void, CoreError> measured_clean(const std::filesystem::path& root) {
  MQ_ASSIGN_OR_RETURN(const auto left, dirty_beyond_ours(root));
  if (!left.empty()) return std::unexpected(CoreError::worktree_reset_incomplete(text::join(left, "; ")));
  return {};
}

std::filesystem::path nearest_existing(const std::filesystem::path& destination) {
  std::filesystem::path probe = destination;
  std::error_code error;
  while (!probe.empty()) {
    if (std::filesystem::is_directory(probe, error)) return probe;
    if (!probe.has_parent_path() || probe.parent_path() == probe) break;
    probe = probe.parent_path();
  }
  return destination;
}

}  // namespace

worktree::Command signed_merge(const std::filesystem::path& root, const std::string& task_branch) {
  worktree::Command command = worktree::git(root);
  command.args.insert(command.args.end(), {"merge", "--no-ff", "--no-edit",
                                           std::string(refs::end_of_options), task_branch});
  return command;
}

std::expected<void, CoreError> settle_development_merge(const Held& held,
                                                        std::expected<void, CoreError> merged) {
  if (merged) return {};
  MQ_ASSIGN_OR_RETURN(Settled settled, settle_failed_merge(held, std::move(merged).error()));
  if (settled.paths.empty()) return std::unexpected(failed_without_conflict(settled, "development"));
  return std::unexpected(development_merge_conflicted(std::move(settled.paths), settled.left.has_value(),
                                                      settled.left.value_or("")));
}

std::expected<void, CoreError> merge_into_development(const std::filesystem::path& development_root,
                                                      const std::string& development_branch,
                                                      const std::string& task_branch) {
  MQ_TRY(refs::checked_branch(task_branch));
  return holding(development_root, [&](const Held& held) -> std::expected<void, CoreError> {
    const std::string root = worktree::shown(development_root);
    const auto read = worktree::current_branch(development_root);
    if (!read) return std::unexpected(read.error());
    const std::string& current = *read;
    if (current != development_branch) {
      const std::string reason = current == "HEAD"
                                     ? fmt::format("{} has a detached HEAD", root)
                                     : fmt::format("{} is on '{}'", root, current);
      return std::unexpected(development_merge_refused(development_branch, reason, {}));
    }
    MQ_ASSIGN_OR_RETURN(const auto dirty, worktree::dirty_paths(development_root));
    if (!dirty.empty()) {
      std::vector<std::string> paths;
      for (const auto& path : dirty) paths.push_back(worktree::shown(path));
      return std::unexpected(development_merge_refused(
          development_branch, fmt::format("{} has uncommitted changes", root), std::move(paths)));
    }
    return settle_development_merge(
        held, run_gesture_held(held, signed_merge(development_root, task_branch)));
  });
}

std::expected<bool, CoreError> refresh_governance(const std::filesystem::path& root, const std::string& trunk) {
  const std::string upstream = "origin/" + trunk;
  return holding(root, [&](const Held& held) -> std::expected<bool, CoreError> {
    MQ_TRY(fetch_origin_held(held));
    MQ_ASSIGN_OR_RETURN(const std::string before, head_of(root));
    auto merged = run_gesture_held_saying(
        held, git_gesture(root, {"merge", "--no-edit", "--end-of-options", upstream}, "merging " + upstream));
    if (merged) {
      MQ_ASSIGN_OR_RETURN(const std::string after, head_of(root));
      return before != after;
    }
    MQ_ASSIGN_OR_RETURN(Settled settled, settle_failed_merge(held, std::move(merged).error()));
    if (settled.paths.empty()) return std::unexpected(failed_without_conflict(settled, "governance"));
    if (!settled.left) {
      return std::unexpected(CoreError::governance_refresh_conflict(std::move(settled.paths), upstream));
    }
    return std::unexpected(CoreError::governance_refresh_incomplete(
        {.message = std::move(*settled.left), .paths = std::move(settled.paths), .upstream = upstream}));
  });
}

std::expected<void, CoreError> reset_worktree(const std::filesystem::path& root) {
  // What this reset sets aside must never show as the user's work, nor be staged with it, should
  // the reset be cut short; a repository marked by an earlier version names only ".vzk". Marking
  // takes the turn of its own, so it comes first. A mark that fails costs only that.
  if (auto marked = exclude_ours(root); !marked) {
    warned("[reset] the run records were not marked as ignored: " + util::text::escaped_for_log(display(marked.error())));
  }
  return holding(root, [&](const Held& held) -> std::expected<void, CoreError> {
    // The turn serialises resets within this process; another process resetting the same worktree
    // would copy the same records again and meet this one's renames.
    MQ_ASSIGN_OR_RETURN(const util::UniqueFd lock, lock_reset(root));
    // The records are kept before the tree is touched: a reset that cannot keep them changes nothing.
    MQ_ASSIGN_OR_RETURN(const KeptRecords kept, keep_records(root));
    MQ_ASSIGN_OR_RETURN(const auto dirty, dirty_beyond_ours(root));
    if (!dirty.empty()) {
      auto restored = run_gesture_held_saying(
          held, git_gesture(root, {"reset", "--hard"}, "restoring the tree to HEAD"));
      if (!restored) return std::unexpected(tree_not_restored(root, restored.error()));
      // The records leave below, once the tree is back.
      auto swept = run_gesture_held_saying(
          held, git_gesture(root, {"clean", "-fd", "-e", ".vzk", "-e", ".agent", "-e",
                                   std::string(retired_record_prefix) + "*", "-e",
                                   std::string(deleted_record_prefix) + "*"},
                            "sweeping untracked files"));
      if (!swept) return std::unexpected(tree_not_restored(root, swept.error()));
    }
    MQ_TRY(remove_kept_records(root, kept));
    return measured_clean(root);
  });
}

std::expected<worktree::ToolOutcome, CoreError> clone_into(
    const std::string& url, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& known_repositories) {
  std::error_code error;
  std::filesystem::directory_iterator entries(destination, error);
  if (!error && entries != std::filesystem::directory_iterator()) {
    return std::unexpected(CoreError::destination_not_empty(worktree::shown(destination)));
  }
  const std::filesystem::path target = canonical_destination(destination);
  for (const auto& known : known_repositories) {
    if (known.empty()) continue;
    const std::filesystem::path repository = canonical_form(known);
    if (worktree::lies_under(target, repository, nullptr)) {
      return std::unexpected(CoreError::destination_inside_known_repository(
          worktree::shown(destination), worktree::shown(repository)));
    }
  }
  return holding(destination, [&](const Held&) -> std::expected<worktree::ToolOutcome, CoreError> {
    worktree::Command command = worktree::git(nearest_existing(destination));
    // "--" keeps an address that begins with "-" from being read as an option.
    command.args.insert(command.args.end(), {"clone", "--", url, destination.string()});
    worktree::without_prompts(command);
    auto output = util::process::run(command);
    if (!output) {
      return std::unexpected(worktree::start_failure("git", "cloning the repository", output.error()));
    }
    return worktree::ToolOutcome::of(*output);
  });
}

}  // namespace mq::git::write
