// Where a chain's worktree lives and what its branch is called.
#include "runs/chain.h"

#include <algorithm>

namespace mq::runs::chain {
namespace {

// "a/b/" names the same folder as "a/b", whose parent is "a".
std::filesystem::path without_trailing_separator(std::filesystem::path path) {
  while (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return path;
}

}  // namespace

std::expected<std::filesystem::path, CoreError> worktree_for(const std::filesystem::path& thread_root,
                                                             const std::filesystem::path& repository,
                                                             const std::string& leaf) {
  // A thread's roots sit at <workspace>/.worktrees/<repository folder>/<thread folder>.
  std::filesystem::path workspace = without_trailing_separator(thread_root);
  for (int up = 0; up < 3; ++up) {
    if (!workspace.has_relative_path() || workspace.parent_path() == workspace) {
      return std::unexpected(CoreError::git_error(thread_root.string() + " is not inside a workspace of worktrees"));
    }
    workspace = workspace.parent_path();
  }
  const auto folder = without_trailing_separator(repository).filename();
  if (folder.empty() || folder == "." || folder == "..") {
    return std::unexpected(CoreError::git_error(repository.string() + " has no directory name"));
  }
  std::string flat = leaf;
  std::replace(flat.begin(), flat.end(), '/', '-');
  return workspace / ".worktrees" / folder / flat;
}

std::string branch_for(const std::string& text) { return text; }
std::string branch_for_identifier(const std::string& identifier) { return identifier; }

}  // namespace mq::runs::chain
