// Black-box tests of governance_task_done through the dispatcher, on real git with a bare
// origin and the engine and gh stand-ins.
#include "commands/governance_thread_fixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace mq::commands::testing {
namespace {

namespace fs = std::filesystem;

// T1 is the plain case, T2 is already done, and x/T3 has a slash in its id, which is valid in a
// branch name but would add a folder level to a path.
constexpr std::string_view mark_done_state =
    R"({"repositories":[{"id":"gov","role":"governance","path":"/gov"}],)"
    R"("features":[{"id":"F","status":"ready","tasks":[)"
    R"({"id":"T1","kind":"governance","status":"ready"},)"
    R"({"id":"x/T3","kind":"governance","status":"ready"},)"
    R"({"id":"T2","kind":"governance","status":"done"}]}]})";

// Unlike the close tests, no engine is recorded for the thread. The engine is found through PATH,
// which one test below replaces to make it disappear.
class MarkDone : public GovernedWorkspace {
 protected:
  MarkDone() { publish_state(std::string(mark_done_state)); }
  std::string done(const std::string& task) {
    return call("governance_task_done", R"({"threadId":"t1","taskId":")" + task + R"("})");
  }
  // The folder of the temporary worktree is the branch name with each slash turned into a dash:
  // gov/done-x/T3 is cut at gov-done-x-T3.
  fs::path slot(const std::string& leaf) const { return m_workspace.path() / ".worktrees" / "gov" / leaf; }
  // Listing a branch that does not exist succeeds with empty output, so the output has to be
  // tested rather than the exit code.
  bool on_origin(const std::string& branch) {
    return !git_out(m_origin, {"branch", "--list", branch}).empty();
  }
  // Linked worktrees share their branches with the main checkout, so a branch left over from the
  // temporary worktree would show up here.
  bool left_locally(const std::string& branch) { return !git_out(m_main, {"branch", "--list", branch}).empty(); }
};

TEST_F(MarkDone, ProposesTheTaskOnABranchOfItsOwn) {
  const std::string tree_head = git_out(m_tree, {"rev-parse", "HEAD"});
  EXPECT_EQ(done("T1"),
            R"(ok {"branch":"gov/done-T1","outcome":"proposed","proposal":"https://github.com/example/repo/pull/1"})");
  EXPECT_EQ(git_out(m_origin, {"log", "-1", "--format=%s", "gov/done-T1"}), "gov: T1 -> done  [T1]");
  // The parent of the new commit is main on origin, so the branch carries this one change and
  // nothing from the thread's own lane.
  EXPECT_EQ(git_out(m_origin, {"rev-parse", "gov/done-T1~1"}), git_out(m_origin, {"rev-parse", "main"}));
  EXPECT_EQ(git_out(m_origin, {"show", "--name-only", "--format=", "gov/done-T1"}), "model/state.json");
  // Both the folder and the local branch must be gone, or a later run for the same task would meet
  // them. The branch on origin is what remains.
  EXPECT_FALSE(fs::exists(slot("gov-done-T1")));
  EXPECT_FALSE(left_locally("gov/done-T1"));
  EXPECT_EQ(git_out(m_tree, {"rev-parse", "HEAD"}), tree_head);  // the thread's worktree is untouched
  EXPECT_EQ(gh_calls(), 1u);
  EXPECT_EQ(events_named("governance_changed"), 0u);
}

TEST_F(MarkDone, ATaskIdWithASlashKeepsItInTheBranchOnly) {
  EXPECT_TRUE(done("x/T3").starts_with(R"(ok {"branch":"gov/done-x/T3","outcome":"proposed")"));
  EXPECT_TRUE(on_origin("gov/done-x/T3"));
  const auto logged = nlohmann::json::parse(read_file(m_home.path() / "gh.log"));
  EXPECT_EQ(logged["cwd"], slot("gov-done-x-T3").string());
  EXPECT_FALSE(fs::exists(slot("gov-done-x-T3")));
}

// Even when there is nothing to record, the branch and folder are cleaned up, and neither a push
// nor a pull request follows.
TEST_F(MarkDone, AnAlreadyDoneTaskLeavesNothing) {
  EXPECT_EQ(done("T2"), R"(ok {"branch":"gov/done-T2","outcome":"alreadyDone","proposal":null})");
  EXPECT_FALSE(on_origin("gov/done-T2"));
  EXPECT_FALSE(fs::exists(slot("gov-done-T2")));
  EXPECT_FALSE(left_locally("gov/done-T2"));
  EXPECT_EQ(gh_calls(), 0u);
}

TEST_F(MarkDone, WithoutTheEngineTheTreeIsCutAndRetired) {
  const fs::path tools = m_workspace.path() / "tools";
  fs::create_directories(tools);
  fs::create_symlink(fs::path(MQ_SOURCE_DIR) / "tests" / "standins" / "gh", tools / "gh");
  ::setenv("PATH", (tools.string() + ":/usr/local/bin:/usr/bin:/bin").c_str(), 1);
  // The code is null because no process ran to give one. An engine that ran but answered
  // unreadably reports code 0 instead.
  EXPECT_EQ(done("T1"),
            R"(err {"data":{"code":null,"output":"quillaret task-status: not installed, so the task was left as it was"},"kind":"taskDoneEngine","leftBehind":[],"message":"the engine did not record that task as done (it exited without a code). It said: quillaret task-status: not installed, so the task was left as it was"})");
  EXPECT_FALSE(fs::exists(slot("gov-done-T1")));
  EXPECT_FALSE(left_locally("gov/done-T1"));
}

// The push cannot be taken back by a failing pull request, so the branch stays on origin while the
// temporary worktree is still removed.
TEST_F(MarkDone, AFailingProposalAfterThePushKeepsTheBranchOnOrigin) {
  gh("fail-stderr");
  EXPECT_EQ(done("T1"),
            R"(err {"data":{"message":"git error: creating the pull request: pull request create failed: GraphQL: No commits between main and main","step":"proposal","worktree":null},"kind":"taskDoneStopped","leftBehind":[],"message":"the «mark done» chain stopped at the proposal step and nothing was undone. It said: git error: creating the pull request: pull request create failed: GraphQL: No commits between main and main"})");
  EXPECT_TRUE(on_origin("gov/done-T1"));
  EXPECT_FALSE(fs::exists(slot("gov-done-T1")));
}

TEST_F(MarkDone, AnUnreadableAnswerIsNoDone) {
  m_engine.scenario("task-status", "stdout", "done\n");
  const std::string answer = done("T1");
  EXPECT_TRUE(answer.starts_with(R"(err {"data":{"code":0,"output":"quillaret task-status)")) << answer;
  EXPECT_NE(answer.find(R"(the engine's answer could not be read: )"), std::string::npos) << answer;
  EXPECT_FALSE(fs::exists(slot("gov-done-T1")));
}

TEST_F(MarkDone, TheBranchIsCutFromTheGovernanceRepositorysTrunk) {
  publish_state(R"({"repositories":[{"id":"gov","role":"governance","defaultBranch":"trunk"}],)"
                R"("features":[{"id":"F","tasks":[{"id":"T1","status":"ready"}]}]})");
  git_ok(m_main, {"push", "-q", "origin", "main:trunk"});
  // This commit puts trunk one ahead of main. Without it both would be the same commit, and the
  // check of the parent would pass for either branch.
  commit_on_origin("model/on-trunk.yaml", "t\n", "trunk");
  EXPECT_TRUE(done("T1").starts_with(R"(ok {"branch":"gov/done-T1","outcome":"proposed")"));
  EXPECT_EQ(git_out(m_origin, {"rev-parse", "gov/done-T1~1"}), git_out(m_origin, {"rev-parse", "trunk"}));
}

}  // namespace
}  // namespace mq::commands::testing
