#include "runs/chain.h"

#include <gtest/gtest.h>

namespace mq::runs::chain {
namespace {

TEST(ChainWorktree, SitsBesideTheThreadsWorktreesWithSlashesFlattened) {
  EXPECT_EQ(worktree_for("/w/.worktrees/app/t1", "/src/app", "feature/login").value(),
            std::filesystem::path("/w/.worktrees/app/feature-login"));
  EXPECT_EQ(worktree_for("/w/.worktrees/app/t1/", "/src/app/", "a/b/c").value(),
            std::filesystem::path("/w/.worktrees/app/a-b-c"));
  EXPECT_EQ(worktree_for("/a/b", "/src/app", "x").error(), CoreError::git_error("/a/b is not inside a workspace of worktrees"));
  EXPECT_EQ(worktree_for("/w/.worktrees/app/t1", "/", "x").error(), CoreError::git_error("/ has no directory name"));
  EXPECT_EQ(branch_for_identifier("feature/login"), "feature/login");
}

}  // namespace
}  // namespace mq::runs::chain
