// Tests of the branch-name check, against git's own, and of the writes that take recorded branches.
#include "git/refs.h"

#include "git/chains.h"
#include "git/probes.h"
#include "git/test_repo.h"
#include "git/worktree.h"
#include "git/write.h"

#include <gtest/gtest.h>

namespace mq::git::refs {
namespace {

using testing::RepoWithOrigin;

TEST(BranchName, AgreesWithGit) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"main", true},          {"feature/x-1", true},   {"caf\xC3\xA9", true},
      {"a.b", true},           {"x@y", true},           {"", false},
      {"-x", false},           {"--receive-pack=sh", false},
      {"@", false},            {"HEAD", false},         {"a..b", false},
      {"a//b", false},         {"/a", false},           {"a/", false},
      {"a.", false},           {".a", false},           {"a/.b", false},
      {"a.lock", false},       {"a.lock/b", false},     {"a@{1}", false},
      {"a b", false},          {"a~1", false},          {"a^", false},
      {"a:b", false},          {"a?", false},           {"a*", false},
      {"a[b", false},          {"a\\b", false},         {"a\tb", false},
      {"a\x7F", false},
  };
  const RepoWithOrigin fixture;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_branch_name(c.name), c.valid);
    // git's own check reads these two as the current branch.
    if (c.name != "HEAD" && c.name != "@") {
      EXPECT_EQ(worktree::valid_branch_name(fixture.repo, c.name), c.valid);
    }
  }
}

// A branch that reads as an option is refused before git runs: with the root missing, any git run
// would fail with another error.
TEST(RecordedBranches, ThatAreNotBranchNamesAreRefusedBeforeGitRuns) {
  const std::string option = "--receive-pack=touch /tmp/mq-owned";
  const std::string expected = "git error: '" + option + "' is not a valid branch name";
  const std::filesystem::path missing = "/nonexistent/mq-root";
  EXPECT_EQ(write::publish(missing, option).error().to_string(), expected);
  EXPECT_EQ(write::publish_and_propose(missing, option, std::nullopt, std::nullopt)
                .error()
                .to_string(),
            expected);
  EXPECT_EQ(write::merge_into_development(missing, "dev", option).error().to_string(), expected);
  EXPECT_EQ(worktree::add_from(missing, "/nonexistent/mq-tree", option, std::nullopt)
                .error()
                .to_string(),
            expected);
}

// Ref arguments from records reach git after "--end-of-options": a real branch still merges.
TEST(RecordedBranches, StillReachGitAsBranches) {
  RepoWithOrigin fixture;
  testing::git_ok(fixture.repo, {"checkout", "-q", "-b", "task"});
  fixture.commit_file("t.txt", "t\n");
  testing::git_ok(fixture.repo, {"checkout", "-q", "main"});
  ASSERT_TRUE(write::merge_into_development(fixture.repo, "main", "task"));
  EXPECT_EQ(testing::read_file(fixture.repo / "t.txt"), "t\n");
  ASSERT_TRUE(write::publish(fixture.repo, "task"));
  EXPECT_TRUE(worktree::remote_branch_exists(fixture.repo, "task") == true);
}

}  // namespace
}  // namespace mq::git::refs
