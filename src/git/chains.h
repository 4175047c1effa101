// Composite git chains: several gestures run as one under one turn, ending complete or with a
// precise account of where they stopped. Each blocks its caller's thread.
#pragma once

#include "git/gesture.h"
#include "git/runner.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mq::git::write {

struct ChainEvent {
  enum class Kind { started, output, ended };
  Kind kind = Kind::started;
  std::string step;                   // "stage", "commit", "push" (started, ended)
  std::string command_line;           // started
  std::string text;                   // output
  std::optional<int> exit_code;       // ended; absent when the step did not run, or failed after git
                                      // ended well (the note says why)
  std::optional<std::string> note;    // ended
  bool skipped = false;               // ended
};

struct ChainOutcome {
  std::optional<std::string> commit;
  std::optional<std::string> failed_step;
  bool completed = false;
};

// Streams one git command's output to `on_text` block by block (at most 8192 bytes each, decoded
// on its own) on the calling thread; yields the exit code (-1 for a signal). A non-zero code is not
// an error here; a program that cannot be started is.
[[nodiscard]] std::expected<int, CoreError> run_gesture_emitting(
    worktree::Command command, std::string_view step,
    const std::function<void(std::string_view)>& on_text);

// Stage (optionally everything), commit when something is staged, push as `branch_push` says,
// under the turn of root; events reach `on_event` on the calling thread.
[[nodiscard]] std::expected<ChainOutcome, CoreError> publish_chain(
    const std::filesystem::path& root, const std::optional<std::string>& message,
    bool stage_everything, const std::string& branch,
    const std::function<void(const ChainEvent&)>& on_event);

struct Proposal {
  std::string title;
  std::string body;
};

// Pushes the branch and opens its pull request with gh; yields what gh printed.
[[nodiscard]] std::expected<std::string, CoreError> publish_and_propose(
    const std::filesystem::path& root, const std::string& branch,
    const std::optional<std::string>& base, const std::optional<Proposal>& proposal);

// The merge command of a task's branch into a development ("merge --no-ff --no-edit <branch>").
[[nodiscard]] worktree::Command signed_merge(const std::filesystem::path& root,
                                             const std::string& task_branch);

// Judges a finished merge. One that did not end in a commit is undone whenever git records a merge
// under way (MERGE_HEAD) or a path is unmerged ("merge --abort", else "reset --merge"): conflicts
// come back as developmentMergeConflicted with their paths, another failure as the merge's gitError
// saying the merge was aborted. When even the undoing fails, the error says that a merge is still in
// progress and how to end it.
[[nodiscard]] std::expected<void, CoreError> settle_development_merge(
    const Held& held, std::expected<void, CoreError> merged);

[[nodiscard]] std::expected<void, CoreError> merge_into_development(
    const std::filesystem::path& development_root, const std::string& development_branch,
    const std::string& task_branch);

// fetch origin, merge origin/<trunk>; yields whether HEAD moved. A merge that did not end in a
// commit is undone and reported as the development merge's is.
[[nodiscard]] std::expected<bool, CoreError> refresh_governance(const std::filesystem::path& root,
                                                                const std::string& trunk = "main");

// Back to the last commit, with the chain runner's current record retired: it and every record an
// earlier reset left (".vzk.reset-*") are copied into `<application home>/runs/<branch>/<stamp>`
// before the tree is touched, and removed once it is restored, so nothing of the program's shows as
// a change. A copy that fails, or that could not hold all of a record, touches nothing of the
// worktree and ends with worktreeResetIncomplete, or with worktreeResetBlocked when a further reset
// would meet the same obstacle (see keep_record and delete_record); a record a reset cut short had
// kept already is not kept twice. Git's index lock file left behind ends with worktreeResetBlocked
// naming it; a ".vzk" that cannot be moved aside ends with worktreeResetLocked; another process's
// reset of this worktree still running after reset_lock_patience, with worktreeResetBusy before
// anything is touched; changes left afterwards: worktreeResetIncomplete. Resetting again finishes,
// except after worktreeResetBlocked until its obstacle is cleared.
[[nodiscard]] std::expected<void, CoreError> reset_worktree(const std::filesystem::path& root);

// git clone into the destination, refused when it is not empty or lies inside a repository the
// application already carries. Yields the clone's whole outcome.
[[nodiscard]] std::expected<worktree::ToolOutcome, CoreError> clone_into(
    const std::string& url, const std::filesystem::path& destination,
    const std::vector<std::filesystem::path>& known_repositories);

}  // namespace mq::git::write
