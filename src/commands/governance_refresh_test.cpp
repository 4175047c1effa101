// Black-box tests of thread_governance_refresh and the pending-task queries of a thread, through
// the dispatcher, on real git and the engine stand-in.
#include "commands/governance_thread_fixture.h"

#include "threads/work_facts.h"

#include <gtest/gtest.h>

namespace mq::commands::testing {
namespace {

namespace fs = std::filesystem;

// The model has one feature without tasks and names no repository, so the trunk falls back to main
// unless a test publishes another state.
class Refresh : public GovernedWorkspace {
 protected:
  Refresh() { publish_state(R"({"features":[{"id":"F","status":"ready","tasks":[]}]})"); }
  std::string refresh() { return call("thread_governance_refresh", R"({"threadId":"t1"})"); }
  // Reads the local copy of origin/main, which a commit made on origin does not move. It stays put
  // until a fetch, so an unchanged value shows that none took place.
  std::string origin_main_seen() { return git_out(m_tree, {"rev-parse", "origin/main"}); }
  // Asks for the model of the same worktree that refresh works on, so both meet at the same cache
  // entry.
  std::string model() { return call("governance_model", R"({"root":")" + m_tree.string() + R"("})"); }
};

TEST_F(Refresh, UpToDateChangesNothing) {
  EXPECT_EQ(refresh(), R"(ok {"changed":false})");
  EXPECT_EQ(events_named("governance_changed"), 0u);
}

TEST_F(Refresh, NewsOnTheTrunkAreMergedAndAnnouncedOnce) {
  // This first read fills the cache. Without it the count of engine runs below would say nothing
  // about a dropped entry.
  ASSERT_TRUE(model().starts_with("ok {"));
  const auto runs = m_engine.calls_of("model").size();
  commit_on_origin("docs/news.md", "news\n");  // no model file changes: only the refresh can drop the entry
  EXPECT_EQ(refresh(), R"(ok {"changed":true})");
  EXPECT_EQ(read_file(m_tree / "docs" / "news.md"), "news\n");
  EXPECT_EQ(events_named("governance_changed"), 1u);
  ASSERT_TRUE(model().starts_with("ok {"));
  // Exactly one more run means that the merge dropped the entry and the engine was asked again. A
  // surviving entry would leave the count at its old value.
  EXPECT_EQ(m_engine.calls_of("model").size(), runs + 1);
}

TEST_F(Refresh, SetsThePiecesDoneFactOfTheThread) {
  // The thread's development declares two pieces, F and G. The fact is yes only when both are
  // found in the model and done.
  development("d1", m_tree, "lane/t1", R"("pieces":["F","G"],)");
  // A thread without any recorded fact reads as a default WorkFact, so the lambda does not fail
  // before the first refresh.
  auto fact = [&] { return m_app.app().get<WorkFacts>().of("t1").value_or(WorkFact{}).pieces_done; };
  publish_state(R"({"features":[{"id":"F","status":"done"},{"id":"G","status":"ready"}]})");
  // The answer is about the merge alone. It is false throughout this test, yet the fact is set
  // each time, so an up-to-date worktree still gets its facts refreshed.
  EXPECT_EQ(refresh(), R"(ok {"changed":false})");
  // F is done and G is still ready, so the answer is a definite no.
  EXPECT_EQ(fact(), PiecesDone::no);
  publish_state(R"({"features":[{"id":"F","status":"done"},{"id":"G","status":"done"}]})");
  EXPECT_EQ(refresh(), R"(ok {"changed":false})");
  EXPECT_EQ(fact(), PiecesDone::yes);
  publish_state(R"({"features":[{"id":"F","status":"done"}]})");
  EXPECT_EQ(refresh(), R"(ok {"changed":false})");
  EXPECT_EQ(fact(), PiecesDone::unknown);  // a piece that names no feature
  m_engine.scenario("model", "exit", "2");
  // With a working engine this state would give yes, as it did above. The fact staying unknown
  // therefore comes from the engine's failure.
  publish_state(R"({"features":[{"id":"F","status":"done"},{"id":"G","status":"done"}]})");
  EXPECT_EQ(refresh(), R"(ok {"changed":false})");  // the engine failing costs only the fact
  EXPECT_EQ(fact(), PiecesDone::unknown);
}

TEST_F(Refresh, ADirtyWorktreeIsRefusedBeforeAnyFetch) {
  // Puts something new on origin, so that a fetch, if one happened, would move origin/main and be
  // noticed at the end.
  commit_on_origin("model/news.yaml", "news\n");
  const std::string seen = origin_main_seen();
  write_file(m_tree / "scratch.txt", "x");
  EXPECT_EQ(refresh(),
            R"(err {"data":{"paths":["scratch.txt"]},"kind":"governanceRefreshDirty","leftBehind":[],"message":"the governance worktree has uncommitted changes in: scratch.txt. It was not refreshed and nothing was touched."})");
  EXPECT_EQ(origin_main_seen(), seen);
}

// Both reasons to refuse hold at once. The error about the detached HEAD wins, which fixes the
// order of the two checks.
TEST_F(Refresh, ADetachedHeadIsRefusedEvenWhenDirty) {
  git_ok(m_tree, {"checkout", "-q", "--detach"});
  write_file(m_tree / "scratch.txt", "x");
  EXPECT_EQ(refresh(),
            R"(err {"data":{"path":")" + m_tree.string() + R"("},"kind":"governanceRefreshDetached","leftBehind":[],"message":"the governance worktree at )" +
                m_tree.string() + R"( has a detached HEAD, so there is no branch to merge origin/main into. Nothing was touched."})");
}

TEST_F(Refresh, AMainCheckoutIsNoGovernanceWorktree) {
  // Points the development at the main checkout instead of the linked worktree. It is a real
  // repository, but it does not count as a governance root.
  development("d1", m_main, "main");
  EXPECT_EQ(refresh(),
            R"(err {"data":{},"kind":"rootMissing","leftBehind":[],"message":"this thread has no governance root, and a specification test has nothing to run without one."})");
}

TEST_F(Refresh, AClashIsAbortedAndLeavesHeadAsItWas) {
  // Both sides add the same file with different text, which git cannot merge by itself. This side
  // has to be committed, or the refresh would stop earlier because of the dirty worktree.
  write_file(m_tree / "model" / "x.yaml", "ours\n");
  git_ok(m_tree, {"add", "-A"});
  git_ok(m_tree, {"commit", "-q", "-m", "ours"});
  const std::string head = git_out(m_tree, {"rev-parse", "HEAD"});
  commit_on_origin("model/x.yaml", "theirs\n");
  EXPECT_EQ(refresh(),
            R"(err {"data":{"paths":["model/x.yaml"]},"kind":"governanceRefreshConflict","leftBehind":[],"message":"merging origin/main clashed in: model/x.yaml. The merge was aborted and the governance worktree is as it was."})");
  // The unchanged HEAD rules out a merge commit, and the file content below rules out conflict
  // markers left behind by the aborted merge.
  EXPECT_EQ(git_out(m_tree, {"rev-parse", "HEAD"}), head);
  EXPECT_EQ(read_file(m_tree / "model" / "x.yaml"), "ours\n");
}

TEST_F(Refresh, TheTrunkIsTheGovernanceRepositorysDefaultBranch) {
  publish_state(R"({"repositories":[{"id":"gov","role":"governance","defaultBranch":"trunk"}],"features":[]})");
  git_ok(m_main, {"push", "-q", "origin", "main:trunk"});
  commit_on_origin("model/on-trunk.yaml", "t\n", "trunk");
  // Each branch gets a file of its own, so the two checks below tell which one was merged. With a
  // commit on trunk alone, a merge of both branches would go unnoticed.
  commit_on_origin("model/on-main.yaml", "m\n", "main");
  EXPECT_EQ(refresh(), R"(ok {"changed":true})");
  EXPECT_TRUE(fs::exists(m_tree / "model" / "on-trunk.yaml"));
  EXPECT_FALSE(fs::exists(m_tree / "model" / "on-main.yaml"));
}

// Repeats the clash and the detached HEAD with another default branch, because both messages must
// name origin/trunk and not a fixed origin/main.
TEST_F(Refresh, RefusalsNameTheTrunkInUse) {
  publish_state(R"({"repositories":[{"id":"gov","role":"governance","defaultBranch":"trunk"}],"features":[]})");
  git_ok(m_main, {"push", "-q", "origin", "main:trunk"});
  write_file(m_tree / "model" / "x.yaml", "ours\n");
  git_ok(m_tree, {"add", "-A"});
  git_ok(m_tree, {"commit", "-q", "-m", "ours"});
  commit_on_origin("model/x.yaml", "theirs\n", "trunk");
  EXPECT_EQ(refresh(),
            R"(err {"data":{"paths":["model/x.yaml"]},"kind":"governanceRefreshConflict","leftBehind":[],"message":"merging origin/trunk clashed in: model/x.yaml. The merge was aborted and the governance worktree is as it was."})");
  // Works on the same worktree right after the clash, so it relies on the aborted merge having
  // left no conflict that would block the checkout.
  git_ok(m_tree, {"checkout", "-q", "--detach"});
  EXPECT_EQ(refresh(),
            R"(err {"data":{"path":")" + m_tree.string() + R"("},"kind":"governanceRefreshDetached","leftBehind":[],"message":"the governance worktree at )" +
                m_tree.string() + R"( has a detached HEAD, so there is no branch to merge origin/trunk into. Nothing was touched."})");
}

// Covers how the pending queries choose their pieces of work: the recorded pieces first, then the
// artifact, then the features whose tasks name the branch of the worktree.
class Pending : public GovernedWorkspace {
 protected:
  Pending() { publish_state(R"({"features":[{"id":"a","tasks":[{"id":"A1","kind":"development"}]}]})"); }
  std::string pending(std::string_view command) { return call(command, R"({"threadId":"t1"})"); }
  // The engine's pending queries so far, without the folder.
  std::vector<std::string> queries() {
    std::vector<std::string> out;
    // Cuts each call at the folder argument, so "tasks --json -d /x" becomes "tasks --json". A
    // call without that argument is kept whole.
    for (auto call : m_engine.calls_of("tasks")) out.push_back(call.substr(0, call.find(" -d ")));
    return out;
  }
};

TEST_F(Pending, RecordedPiecesAreAskedInOrderWithoutTheProjection) {
  // Pieces and an artifact are both recorded. The artifact x appears in no query, so it counts
  // only when there are no pieces.
  development("d1", m_tree, "lane/t1", R"("pieces":["a","b"],"artifact":"x",)");
  const std::string answer = pending("thread_pending_development");
  ASSERT_TRUE(answer.starts_with(R"(ok [{"artifact":"a",)")) << answer;
  EXPECT_NE(answer.find(R"(},{"artifact":"b",)"), std::string::npos) << answer;
  // The list is compared as a whole, so it also shows that no plain "tasks --json" ran: the
  // model's tasks are not read when the pieces are already known.
  EXPECT_EQ(queries(), (std::vector<std::string>{"tasks --pending --kind development --id a --json",
                                                 "tasks --pending --kind development --id b --json"}));
}

TEST_F(Pending, AnArtifactAloneIsOnePiece) {
  // An empty list of pieces counts as none, and the artifact takes its place.
  development("d1", m_tree, "lane/t1", R"("pieces":[],"artifact":"x",)");
  EXPECT_TRUE(pending("thread_pending_governance").starts_with(R"(ok [{"artifact":"x",)"));
  EXPECT_EQ(queries(), std::vector<std::string>{"tasks --pending --kind governance --id x --json"});
}

TEST_F(Pending, TheBranchsFeaturesInFirstAppearance) {
  // No piece is recorded, so the features come from tasks on lane/t1. f1 appears twice but is
  // asked once, the feature with an empty id is skipped, and f3 drops out because its task is on
  // another branch.
  publish_state(R"({"features":[)"
                R"({"id":"f1","tasks":[{"id":"A","branch":"lane/t1"}]},)"
                R"({"id":"f2","tasks":[{"id":"B","branch":"lane/t1"},{"id":"C","branch":"other"}]},)"
                R"({"id":"f1","tasks":[{"id":"E","branch":"lane/t1"}]},)"
                R"({"id":"","tasks":[{"id":"G","branch":"lane/t1"}]},)"
                R"({"id":"f3","tasks":[{"id":"D","branch":"other"}]}]})");
  const std::string answer = pending("thread_pending_tasks");
  ASSERT_TRUE(answer.starts_with(R"(ok [{"artifact":"f1",)")) << answer;
  // The first query reads all tasks to find the features, then one query follows for each. This
  // command asks without --pending and --kind, unlike the two for a single kind.
  EXPECT_EQ(queries(), (std::vector<std::string>{"tasks --json", "tasks --id f1 --json", "tasks --id f2 --json"}));
}

TEST_F(Pending, NoPieceAndNoBranchRunsNothing) {
  // With an empty branch there is nothing to match tasks against, so the command gives up before
  // the engine is started.
  development("d1", m_tree, "");
  EXPECT_EQ(pending("thread_pending_tasks"),
            R"(err {"data":{},"kind":"governanceArtifactMissing","leftBehind":[],"message":"neither this development declares a piece of work nor does any task of the model declare the branch of its governance root, so there are no pending tasks to ask for."})");
  EXPECT_TRUE(m_engine.calls().empty());
}

TEST_F(Pending, UnknownThreadsAndThreadsWithoutAGovernanceRoot) {
  EXPECT_EQ(call("thread_pending_tasks", R"({"threadId":"nobody"})"),
            R"(err {"data":{"0":"nobody"},"kind":"threadNotFound","leftBehind":[],"message":"thread 'nobody' was not found"})");
  // This thread exists but has no development, so it gets past the lookup and fails at the missing
  // root.
  thread("t2");
  EXPECT_TRUE(call("thread_pending_tasks", R"({"threadId":"t2"})").starts_with(R"(err {"data":{},"kind":"rootMissing")"));
  // The development of t1 still names this folder. Once it is gone from disk, the answer is the
  // same as for a thread that never had a root.
  fs::remove_all(m_tree);
  EXPECT_TRUE(pending("thread_pending_tasks").starts_with(R"(err {"data":{},"kind":"rootMissing")"));
}

}  // namespace
}  // namespace mq::commands::testing
