// Read-only questions asked of git about a folder: HEAD, branches, configuration, worktrees.
//
// None of these takes a folder's write turn; they may run while a write is under way. Any thread
// may call; each blocks until its git process ends.
#pragma once

#include "git/runner.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mq::git::worktree {

// Full id of HEAD. Step "reading HEAD".
[[nodiscard]] std::expected<std::string, CoreError> head(const std::filesystem::path& folder);

// The branch name, or "HEAD" when detached. Step "reading the current branch".
[[nodiscard]] std::expected<std::string, CoreError> current_branch(
    const std::filesystem::path& folder);

// True when the folder is a directory inside a git repository; every failure is false.
[[nodiscard]] bool is_repo(const std::filesystem::path& folder);

// True when the folder is a linked worktree (its git dir differs from the common one).
[[nodiscard]] std::expected<bool, CoreError> is_linked_worktree(
    const std::filesystem::path& folder);

[[nodiscard]] Probe branch_exists(const std::filesystem::path& folder, const std::string& branch);
[[nodiscard]] Probe remote_branch_exists(const std::filesystem::path& folder,
                                         const std::string& branch);
[[nodiscard]] Probe has_upstream(const std::filesystem::path& folder, const std::string& branch);

// No for any exit other than 0 (a signal included); unknown only when git could not start.
[[nodiscard]] Probe valid_branch_name(const std::filesystem::path& folder,
                                      const std::string& candidate);

struct ConfigValue {
  enum class State { set, not_set, unknown };
  State state = State::unknown;
  std::string value;  // when set, trimmed
};
[[nodiscard]] ConfigValue config_value(const std::filesystem::path& folder, const std::string& key);

// Yes when branch.<b>.remote is "origin" and branch.<b>.merge is "refs/heads/<b>".
[[nodiscard]] Probe upstream_names_this_branch(const std::filesystem::path& folder,
                                               const std::string& branch);

[[nodiscard]] std::expected<bool, CoreError> is_dirty(const std::filesystem::path& folder);

// True when the folder can be listed and has no entry at all.
[[nodiscard]] bool is_empty_dir(const std::filesystem::path& folder);

// The worktrees a repository lists, main worktree first; absent when git failed.
[[nodiscard]] std::optional<std::vector<std::filesystem::path>> worktrees_listed_from(
    const std::filesystem::path& folder);

// Drops git's records of worktrees whose folders are gone.
[[nodiscard]] std::expected<void, CoreError> prune(const std::filesystem::path& folder);

// The folder's display form used in step texts.
[[nodiscard]] std::string shown(const std::filesystem::path& folder);

}  // namespace mq::git::worktree
