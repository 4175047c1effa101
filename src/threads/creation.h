// Free functions of thread creation: where worktrees go, which branch names can be used, and
// taking back what a failed operation made.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "threads/registry.h"
#include "util/core_error.h"

namespace mq::threads::registry {

// `<base>/.worktrees/<repository folder name>/<slug>`, the base defaulting to the repository's
// parent. gitError when the repository path has no folder name or no parent.
[[nodiscard]] std::expected<Path, CoreError> worktree_path(const Path& repo, std::string_view slug,
                                                           const std::optional<Path>& base);

// False when any character is a control character (U+0000–U+001F, U+007F–U+009F), a space, a
// tilde, a caret, a colon, a question mark, an asterisk, an opening bracket or a backslash.
[[nodiscard]] bool is_usable_branch(std::string_view name);

// The branch a new thread asks for, trimmed, when git would take it as given; else
// invalidThreadName with the trimmed branch.
[[nodiscard]] std::expected<std::string, CoreError> usable_branch(std::string_view branch);

// Takes the created worktrees back, last first: `error` itself when nothing stayed, else
// rollbackIncomplete with `error` and the texts of what stayed (after `left_already`, what the
// failed step itself left). Runs git.
[[nodiscard]] CoreError rollback(const std::vector<Created>& created, CoreError error,
                                 std::vector<std::string> left_already = {});

// Why adding a worktree failed, and what the failed attempt itself left behind.
struct AddFailure {
  CoreError error;
  std::vector<std::string> left;
};

// `git::worktree::add_from` on a new branch (at `start`, else HEAD). A branch that the failed attempt made (git leaves
// one when the folder is in the way) is deleted again when it did not exist before; when that
// fails it is listed in `left`. The folder in the way is never touched.
[[nodiscard]] std::expected<void, AddFailure> add_tree(const Path& repo, const Path& tree,
                                                       const std::string& branch,
                                                       const std::optional<std::string>& start = std::nullopt);

// The base the worktrees of an existing thread were made under: three levels above its first
// root's worktree; none without roots or for a shorter path.
[[nodiscard]] std::optional<Path> base_of(const model::Thread& thread);

}  // namespace mq::threads::registry
