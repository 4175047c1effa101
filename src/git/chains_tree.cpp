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

struct Settled {
  std::vector<std::string> paths;
  std::optional<CoreError> abort_error;
};

// After a failed merge: the conflicting paths, with the merge aborted. An error comes back when
// the paths cannot be read or nothing conflicts (then it is the merge's own error).
std::expected<Settled, CoreError> abort_conflict(const Held& held, CoreError merge_error) {
  MQ_ASSIGN_OR_RETURN(std::vector<std::string> paths, unmerged_paths(held.root()));
  if (paths.empty()) return std::unexpected(std::move(merge_error));
  auto aborted =
      run_gesture_held_saying(held, git_gesture(held.root(), {"merge", "--abort"}, "aborting the merge"));
  Settled settled{.paths = std::move(paths), .abort_error = std::nullopt};
  if (!aborted) settled.abort_error = std::move(aborted).error();
  return settled;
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
  MQ_ASSIGN_OR_RETURN(Settled settled, abort_conflict(held, std::move(merged).error()));
  if (!settled.abort_error) {
    return std::unexpected(development_merge_conflicted(std::move(settled.paths), false, ""));
  }
  return std::unexpected(
      development_merge_conflicted(std::move(settled.paths), true, said_by(*settled.abort_error)));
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
    MQ_ASSIGN_OR_RETURN(Settled settled, abort_conflict(held, std::move(merged).error()));
    if (!settled.abort_error) {
      return std::unexpected(CoreError::governance_refresh_conflict(std::move(settled.paths), upstream));
    }
    return std::unexpected(CoreError::governance_refresh_incomplete(
        {.message = said_by(*settled.abort_error), .paths = std::move(settled.paths), .upstream = upstream}));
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
