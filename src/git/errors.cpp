// Builds the error values of git integration.
#include "git/errors.h"

#include "git/text.h"

#include <fmt/format.h>

namespace mq::git {
namespace {

CoreError make(std::string kind, std::string message) {
  return CoreError{.kind = std::move(kind), .message = std::move(message), .text = {}};
}

}  // namespace

CoreError git_error(std::string text) {
  CoreError error = make("gitError", "git error: " + text);
  error.text = std::move(text);
  return error;
}

const std::string* git_error_text(const CoreError& error) {
  return error.kind == "gitError" ? &error.text : nullptr;
}

std::string_view kind_of(const CoreError& error) { return error.kind; }

std::string display(const CoreError& error) { return error.message; }

CoreError poisoned() { return make("poisoned", "the session registry lock is poisoned"); }

CoreError empty_message() {
  return make("emptyMessage", "the commit message is empty; nothing was committed");
}

CoreError discard_path_outside_root(std::string path, std::string root, std::string reason) {
  return make("discardPathOutsideRoot",
              fmt::format("'{}' is not one file inside {}: {}. Nothing was touched.", path, root,
                          reason));
}

CoreError development_merge_refused(std::string branch, std::string reason,
                                    std::vector<std::string> paths) {
  const std::string listed = paths.empty() ? "" : " (" + text::join(paths, ", ") + ")";
  return make("developmentMergeRefused",
              fmt::format("the task's branch was not merged into '{}': {}{}. Nothing was touched.",
                          branch, reason, listed));
}

CoreError development_merge_conflicted(std::vector<std::string> paths, bool half_merged,
                                       std::string message) {
  const std::string tail =
      half_merged ? " The merge could NOT be aborted, so the development worktree is left "
                    "half-merged. Git said: " + message
                  : " The merge was aborted and the development worktree is as it was.";
  return make("developmentMergeConflicted",
              fmt::format("merging the task's branch clashed in: {}.{}", text::join(paths, ", "),
                          tail));
}

CoreError governance_refresh_conflict(std::vector<std::string> paths) {
  return make("governanceRefreshConflict",
              fmt::format("merging origin/main clashed in: {}. The merge was aborted and the "
                          "governance worktree is as it was.",
                          text::join(paths, ", ")));
}

CoreError governance_refresh_incomplete(std::string message, std::vector<std::string> paths) {
  return make("governanceRefreshIncomplete",
              fmt::format("merging origin/main clashed in: {} and the merge could not be aborted, "
                          "so the governance worktree is left half-merged. Git said: {}",
                          text::join(paths, ", "), message));
}

CoreError worktree_reset_locked(std::string resource, std::string reason) {
  return make("worktreeResetLocked",
              fmt::format("the run record at {} could not be retired ({}). Nothing of it was "
                          "lost: it is whole under its name and resuming is still possible. "
                          "Close whatever holds it open and reset again.",
                          resource, reason));
}

CoreError worktree_reset_incomplete(std::string reason) {
  return make("worktreeResetIncomplete",
              fmt::format("the reset did not finish: {}. Resetting again finishes what was left.",
                          reason));
}

CoreError destination_not_empty(std::string path) {
  return make("destinationNotEmpty",
              fmt::format("{} already exists and is not empty; nothing was written.", path));
}

CoreError destination_inside_known_repository(std::string path, std::string repository) {
  return make("destinationInsideKnownRepository",
              fmt::format("{} falls inside {}, which this application already carries; nothing "
                          "was written.",
                          path, repository));
}

CoreError proposal_title_empty() {
  return make("proposalTitleEmpty", "a proposal needs a title, so nothing was invoked.");
}

}  // namespace mq::git
