// The error values that git integration gives back, built in one place over the shared error type.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Until the shared error type is in the tree, a minimal one of the same shape stands in here;
// swapping it touches this header and errors.cpp only.
namespace mq {
struct CoreError {
  std::string kind;     // camelCase kind name, "gitError"
  std::string message;  // the display text, "git error: reading HEAD: ..."
  std::string text;     // for gitError: the text after "git error: "
};
}  // namespace mq

namespace mq::git {

// Kind gitError, "git error: {text}".
[[nodiscard]] CoreError git_error(std::string text);
// The text of a gitError (without "git error: "), or nothing for another kind.
[[nodiscard]] const std::string* git_error_text(const CoreError& error);
[[nodiscard]] std::string_view kind_of(const CoreError& error);
// The display form, as it reaches the window.
[[nodiscard]] std::string display(const CoreError& error);

[[nodiscard]] CoreError poisoned();
[[nodiscard]] CoreError empty_message();
[[nodiscard]] CoreError discard_path_outside_root(std::string path, std::string root,
                                                  std::string reason);
[[nodiscard]] CoreError development_merge_refused(std::string branch, std::string reason,
                                                  std::vector<std::string> paths);
[[nodiscard]] CoreError development_merge_conflicted(std::vector<std::string> paths,
                                                     bool half_merged, std::string message);
[[nodiscard]] CoreError governance_refresh_conflict(std::vector<std::string> paths);
[[nodiscard]] CoreError governance_refresh_incomplete(std::string message,
                                                      std::vector<std::string> paths);
[[nodiscard]] CoreError worktree_reset_locked(std::string resource, std::string reason);
[[nodiscard]] CoreError worktree_reset_incomplete(std::string reason);
[[nodiscard]] CoreError destination_not_empty(std::string path);
[[nodiscard]] CoreError destination_inside_known_repository(std::string path,
                                                            std::string repository);
[[nodiscard]] CoreError proposal_title_empty();

}  // namespace mq::git
