// Tests of merges that git leaves half made: the worktree is put back, or the error says how to.
#include "git/chains.h"

#include "git/test_repo.h"
#include "git/write.h"

#include <gtest/gtest.h>

#include <fstream>

namespace mq::git::write {
namespace {

using testing::git_ok;
using testing::RepoWithOrigin;

std::string up_to_line_end(std::string text) {
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// The index lock git takes in that worktree (a linked worktree's lies under the common git folder).
std::filesystem::path index_lock_of(const std::filesystem::path& root) {
  const std::filesystem::path lock = up_to_line_end(git_ok(root, {"rev-parse", "--git-path", "index.lock"}));
  return lock.is_absolute() ? lock : root / lock;
}

void hold_lock(const std::filesystem::path& lock) { std::ofstream{lock}; }

bool merge_under_way(const std::filesystem::path& root) {
  return exits_zero(root, {"rev-parse", "-q", "--verify", "MERGE_HEAD"});
}

// A development worktree "dev" on its own branch and a task branch with a new file. Git fails the
// merge after recording it while another process holds the worktree's index lock.
TEST(MergeIntoDevelopment, AMergeGitLeftHalfMadeIsNeverLeftSo) {
  struct Case {
    std::string_view name;
    bool lock_gone_before_settling;
    bool merge_left;
    std::vector<std::string_view> says;
  };
  const Case cases[] = {
      {"the lock goes before the merge is settled", true, false,
       {"git error: merging the task's branch: ", "The merge was aborted and the development worktree is as it was."}},
      {"the lock stays", false, true,
       {"git error: merging the task's branch: ", "The merge could NOT be aborted",
        "A merge is still in progress in ", "end it with \"git merge --abort\" there"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RepoWithOrigin fixture;
    git_ok(fixture.repo, {"switch", "-q", "-c", "task"});
    fixture.commit_file("t.txt", "t\n");
    git_ok(fixture.repo, {"switch", "-q", "main"});
    const auto dev = fixture.dir.path() / "dev";
    git_ok(fixture.repo, {"worktree", "add", "-q", "-b", "dev", dev.string(), "main"});
    const std::string before = git_ok(dev, {"rev-parse", "HEAD"});
    const auto lock = index_lock_of(dev);
    hold_lock(lock);

    const auto settled = holding(dev, [&](const Held& held) {
      auto merged = run_gesture_held(held, signed_merge(dev, "task"));
      if (c.lock_gone_before_settling) std::filesystem::remove(lock);
      return settle_development_merge(held, std::move(merged));
    });
    std::filesystem::remove(lock);

    ASSERT_FALSE(settled);
    const std::string said = settled.error().to_string();
    for (const std::string_view piece : c.says) EXPECT_NE(said.find(piece), std::string::npos) << said;
    EXPECT_EQ(merge_under_way(dev), c.merge_left);
    if (c.merge_left) continue;
    EXPECT_EQ(git_ok(dev, {"rev-parse", "HEAD"}), before);
    EXPECT_EQ(git_ok(dev, {"status", "--porcelain"}), "");
    EXPECT_FALSE(std::filesystem::exists(dev / "t.txt"));
  }
}

// The refresh's merge of a trunk that moved on both sides, failed the same way: the error says that a
// merge is left and how to end it, instead of git's words alone.
TEST(RefreshGovernance, AMergeLeftInProgressIsSaidWithHowToEndIt) {
  RepoWithOrigin fixture;
  testing::TempDir other;
  git_ok(other.path(), {"clone", "-q", fixture.origin.string(), "clone"});
  git_ok(other.path() / "clone", {"commit", "-q", "--allow-empty", "-m", "theirs"});
  git_ok(other.path() / "clone", {"push", "-q"});
  fixture.commit_file("ours.txt", "ours\n");
  const auto lock = index_lock_of(fixture.repo);
  hold_lock(lock);
  const auto refreshed = refresh_governance(fixture.repo);
  std::filesystem::remove(lock);

  ASSERT_FALSE(refreshed);
  const std::string said = refreshed.error().to_string();
  for (const std::string_view piece : {"git error: merging origin/main: ", "the governance worktree is left half-merged",
                                       "end it with \"git merge --abort\" there"}) {
    EXPECT_NE(said.find(piece), std::string::npos) << said;
  }
  EXPECT_TRUE(merge_under_way(fixture.repo));
}

}  // namespace
}  // namespace mq::git::write
