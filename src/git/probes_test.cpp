// Tests of the runner and read-only probes against real repositories.
#include "git/probes.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace mq::git::worktree {
namespace {

using testing::git_ok;
using testing::RepoWithOrigin;
using testing::TempDir;
using testing::write_file;

// Runs the probes and the outcome type mostly against real repositories built afresh in temporary
// folders, so git must be on PATH. Two tests change the environment of the whole process, and both
// undo that before their first assertion, because an ASSERT that returns early would otherwise
// leave the change in place for later tests.
TEST(Probes, AnswerInAnOrdinaryRepository) {
  RepoWithOrigin fixture;
  EXPECT_TRUE(is_repo(fixture.repo));
  EXPECT_EQ(current_branch(fixture.repo), "main");
  // Forty hexadecimal digits is the length of a full SHA-1 id, so an abbreviated id or a line feed
  // left on the end would fail.
  EXPECT_EQ(head(fixture.repo)->size(), 40u);
  EXPECT_EQ(is_linked_worktree(fixture.repo), false);
  EXPECT_EQ(branch_exists(fixture.repo, "main"), true);
  EXPECT_EQ(branch_exists(fixture.repo, "nope"), false);
  EXPECT_EQ(remote_branch_exists(fixture.repo, "main"), true);
  EXPECT_EQ(has_upstream(fixture.repo, "main"), true);
  EXPECT_EQ(has_upstream(fixture.repo, "nope"), false);
  EXPECT_EQ(upstream_names_this_branch(fixture.repo, "main"), true);
  EXPECT_EQ(upstream_names_this_branch(fixture.repo, "nope"), false);
  EXPECT_EQ(valid_branch_name(fixture.repo, "feature/x"), true);
  EXPECT_EQ(valid_branch_name(fixture.repo, "a..b"), false);
  EXPECT_EQ(config_value(fixture.repo, "branch.main.remote").value, "origin");
  EXPECT_EQ(config_value(fixture.repo, "no.such").state, ConfigValue::State::not_set);
  EXPECT_EQ(is_dirty(fixture.repo), false);
  // The file is never added, which shows that an untracked file alone makes the folder dirty.
  write_file(fixture.repo / "new", "x");
  EXPECT_EQ(is_dirty(fixture.repo), true);
}

// The other repository's branch is called elsewhere, so a git process that obeyed the inherited
// variables would answer with that name instead of main.
TEST(Probes, InheritedRepositoryVariablesDoNotRedirectGit) {
  RepoWithOrigin fixture;
  TempDir other;
  git_ok(other.path(), {"init", "-q", "-b", "elsewhere"});
  ::setenv("GIT_DIR", (other.path() / ".git").c_str(), 1);
  ::setenv("GIT_WORK_TREE", other.path().c_str(), 1);
  const auto branch = current_branch(fixture.repo);
  ::unsetenv("GIT_DIR");
  ::unsetenv("GIT_WORK_TREE");
  EXPECT_EQ(branch, "main");
}

TEST(Probes, UpstreamNamingAnotherBranchIsNo) {
  RepoWithOrigin fixture;
  // Only the merge setting changes and the remote stays origin, so the no must come from comparing
  // the branch name.
  git_ok(fixture.repo, {"config", "branch.main.merge", "refs/heads/other"});
  EXPECT_EQ(upstream_names_this_branch(fixture.repo, "main"), false);
}

TEST(Probes, DetachedHeadReadsAsHead) {
  RepoWithOrigin fixture;
  git_ok(fixture.repo, {"switch", "-q", "--detach"});
  // A detached HEAD is a success with the text HEAD, not an error, so callers have to tell it from
  // a branch name.
  EXPECT_EQ(current_branch(fixture.repo), "HEAD");
}

TEST(Probes, OutsideARepository) {
  TempDir dir;
  EXPECT_FALSE(is_repo(dir.path()));
  EXPECT_FALSE(is_repo(dir.path() / "missing"));
  EXPECT_EQ(branch_exists(dir.path(), "main"), std::nullopt);  // git exits 128
  // The same folder gives head an error with git's own message, where is_repo gives false and
  // branch_exists gives unknown.
  const auto failed = head(dir.path());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().to_string().starts_with("git error: reading HEAD: fatal: "))
      << failed.error().to_string();
}

TEST(Probes, GitMissingFromPath) {
  TempDir dir;
  const char* saved = std::getenv("PATH");
  // The value is copied before PATH changes, since the pointer from getenv may not survive a
  // setenv.
  const std::string path = saved ? saved : "";
  ::setenv("PATH", dir.path().c_str(), 1);
  // PATH now names an empty folder, so git cannot be started. All results are collected before
  // PATH is restored and checked afterwards.
  const auto failed = head(dir.path());
  const Probe probe = branch_exists(dir.path(), "main");
  const bool repo = is_repo(dir.path());
  const Probe valid = valid_branch_name(dir.path(), "main");
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().to_string().starts_with("git error: could not run git (reading HEAD): "))
      << failed.error().to_string();
  EXPECT_EQ(probe, std::nullopt);
  // is_repo returns a plain bool and cannot say unknown, so a git that does not start reads as no
  // repository.
  EXPECT_FALSE(repo);
  EXPECT_EQ(valid, std::nullopt);
}

TEST(Probes, EmptyDirectory) {
  TempDir dir;
  EXPECT_TRUE(is_empty_dir(dir.path()));
  EXPECT_FALSE(is_empty_dir(dir.path() / "missing"));
  // A dot file counts as an entry, even with no content.
  write_file(dir.path() / ".hidden", "");
  EXPECT_FALSE(is_empty_dir(dir.path()));
}

TEST(Outcome, StandardErrorAloneHasNoLeadingLineFeed) {
  RepoWithOrigin fixture;
  // "git checkout -q -b" prints nothing; "git switch -c" says where it switched on stderr.
  const auto outcome = run_read_outcome(fixture.repo, {"switch", "-c", "topic"}, "switching");
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->success);
  EXPECT_EQ(outcome->code, 0);
  EXPECT_EQ(outcome->detail, "Switched to a new branch 'topic'");
}

// The output is filled in by hand, so no process has to be killed. Each stream is trimmed before
// they are joined: " out \n" and "err\n" become "out\nerr".
TEST(Outcome, SignalHasNoCode) {
  util::process::Output output;
  output.termination.signal = 9;
  output.out = " out \n";
  output.err = "err\n";
  const ToolOutcome outcome = ToolOutcome::of(output);
  EXPECT_EQ(outcome.code, std::nullopt);
  EXPECT_FALSE(outcome.success);
  EXPECT_EQ(outcome.detail, "out\nerr");
}

TEST(Worktrees, ListsTheMainWorktreeFirst) {
  RepoWithOrigin fixture;
  // The space in the name checks that a listed path is taken whole to its end, not cut at the
  // first blank.
  const auto one = fixture.dir.path() / "with space";
  const auto two = fixture.dir.path() / "two";
  git_ok(fixture.repo, {"worktree", "add", "-q", one.string(), "-b", "one"});
  git_ok(fixture.repo, {"worktree", "add", "-q", two.string(), "-b", "two"});
  const auto listed = worktrees_listed_from(fixture.repo);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 3u);
  EXPECT_EQ(listed->front(), fixture.repo);
  // Comparing sets leaves the order of the linked worktrees open; only the main one has a fixed
  // place.
  EXPECT_EQ((std::set<std::filesystem::path>{(*listed)[1], (*listed)[2]}),
            (std::set<std::filesystem::path>{one, two}));
  EXPECT_EQ(is_linked_worktree(one), true);
  // The folder that holds the repository is not one itself, so git fails and the list is absent
  // rather than empty.
  EXPECT_FALSE(worktrees_listed_from(fixture.dir.path()));
}

}  // namespace
}  // namespace mq::git::worktree
