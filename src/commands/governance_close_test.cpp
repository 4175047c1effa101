// Black-box tests of governance_task_close through the dispatcher, on real git with a bare
// origin and the engine and gh stand-ins.
#include "commands/governance_thread_fixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace mq::commands::testing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view state =
    R"({"repositories":[{"id":"gov","role":"governance","path":"/gov"}],)"
    R"("features":[{"id":"F","status":"ready","tasks":[)"
    R"({"id":"T1","kind":"governance","status":"ready","ownsResources":["docs/**"]},)"
    R"({"id":"T2","kind":"governance","status":"done"}]}]})";

// Each test starts with a published model and a recorded engine. The recorded engine is a
// precondition of closing: when its file is removed, the command answers closeEngineUnresolved
// instead of running anything.
class TaskClose : public GovernedWorkspace {
 protected:
  TaskClose() {
    publish_state(std::string(state));
    record_engine();
  }
  // The task id is pasted into the JSON unescaped, so it must hold no quote or backslash.
  std::string close(const std::string& task = "T1") {
    return call("governance_task_close", R"({"threadId":"t1","taskId":")" + task + R"("})");
  }
  // Records are kept in one folder per thread with one file per task, T1.json for T1. The id
  // becomes part of a path, which is why an id such as ../x is refused.
  fs::path closures() const { return m_home.path() / "ui-state" / "closures" / "t1"; }
  // The cached diff compares the index with HEAD, so empty output means that nothing is staged,
  // even if the worktree has changes.
  bool index_empty() { return git_out(m_tree, {"diff", "--cached", "--name-only"}).empty(); }
};

// Follows one close from end to end: engine calls, commits, push, pull request, answer, saved
// record and event, then a repeat of the same close.
TEST_F(TaskClose, ClosesCommitsPushesProposesAndPutsTheTaskInDone) {
  write_file(m_tree / "docs" / "a.md", "the task's work\n");
  const std::string answer = close();
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;
  // A successful answer is the word ok, a space and the JSON, so the JSON begins at the fourth
  // character. The assertion before this keeps an error text from being parsed.
  const auto result = nlohmann::json::parse(answer.substr(3));

  const std::string root = m_tree.string();
  // The order matters as much as the calls. The validations come first, and the task is set to
  // done last, so that a failing check can never leave a task marked as done.
  EXPECT_EQ(m_engine.calls(), (std::vector<std::string>{
                                  "check --json -d " + root,
                                  "test -d " + root,
                                  "index --write -d " + root,
                                  "tasks --json -d " + root,
                                  "task-status --id T1 --set done -d " + root + " --json",
                              }));
  // The log lists the newest first, so the done commit is HEAD and the commit with the task's work
  // is HEAD~1. The prefix lane comes from the branch lane/t1.
  EXPECT_EQ(git_out(m_tree, {"log", "-2", "--format=%s"}), "gov: T1 -> done  [T1]\nlane: close T1  [T1]");
  EXPECT_EQ(git_out(m_tree, {"show", "--name-only", "--format=", "HEAD~1"}),
            "docs/a.md\ntraceability/spec-index.yaml");  // the index is always the task's
  // Equal heads show that the done commit was pushed too, not just the commit with the work.
  EXPECT_EQ(git_out(m_origin, {"rev-parse", "lane/t1"}), git_out(m_tree, {"rev-parse", "HEAD"}));
  EXPECT_EQ(gh_calls(), 1u);

  const std::string task_commit = git_out(m_tree, {"rev-parse", "HEAD~1"});
  const std::string done_commit = git_out(m_tree, {"rev-parse", "HEAD"});
  const fs::path record = closures() / "T1.json";
  // This JSON type sorts its keys, so both dumps have the same order and the order in the literal
  // does not matter.
  EXPECT_EQ(result.dump(), nlohmann::json::parse(R"({"branch":"lane/t1","commit":")" + task_commit +
                                                 R"(","proposal":"https://github.com/example/repo/pull/1","record":")" +
                                                 record.string() + R"(","done":")" + done_commit + R"("})")
                               .dump());
  // The raw bytes are kept for the comparison after the second close, which would miss a rewrite
  // with equal values if it compared parsed JSON.
  const std::string bytes = read_file(record);
  EXPECT_FALSE(bytes.ends_with("\n"));
  // The ordered type keeps the keys as they are in the file. The plain type would sort them, and
  // the check of their order below would mean nothing.
  const auto saved = nlohmann::ordered_json::parse(bytes);
  std::vector<std::string> keys;
  for (const auto& [key, value] : saved.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"threadId", "taskId", "root", "branch", "commit", "proposal", "engine",
                                            "validations", "at", "done"}));
  EXPECT_EQ(saved["validations"].dump(),
            R"([{"step":"check","code":0},{"step":"test","code":0},{"step":"index","code":0},{"step":"diff","code":0}])");
  EXPECT_EQ(saved["engine"]["version"], "0.25.0");
  EXPECT_EQ(saved["done"], done_commit);
  EXPECT_EQ(saved["commit"], task_commit);
  EXPECT_EQ(events_named("governance_changed"), 1u);

  // A second close of the task keeps the first record.
  EXPECT_TRUE(close().starts_with("ok "));
  EXPECT_EQ(read_file(record), bytes);
  // The folder now holds two entries, the untouched T1.json and one more from the second close, so
  // a repeat adds a file instead of overwriting.
  EXPECT_EQ(std::distance(fs::directory_iterator(closures()), fs::directory_iterator()), 2);
}

// One file of the task and one foreign file are present together. The foreign one alone is named
// in the error, and it blocks the whole close, so docs/a.md is not staged either.
TEST_F(TaskClose, AForeignUntrackedFileStopsItBeforeAnythingIsStaged) {
  write_file(m_tree / "docs" / "a.md", "the task's work\n");
  write_file(m_tree / "notes.txt", "mine\n");
  const std::string answer = close();
  EXPECT_TRUE(answer.starts_with(
      R"(err {"data":{"paths":["notes.txt"]},"kind":"closeForeignChanges","leftBehind":[],"message":"the tree has changes that are not the task's, so nothing was staged: notes.txt"})"))
      << answer;
  EXPECT_TRUE(index_empty());
  EXPECT_EQ(gh_calls(), 0u);
  EXPECT_EQ(events_named("governance_changed"), 0u);
}

TEST_F(TaskClose, AFailingValidationStopsItWithNothingStaged) {
  write_file(m_tree / "docs" / "a.md", "the task's work\n");
  m_engine.scenario("test", "exit", "1");
  m_engine.scenario("test", "stdout", "1 test failed\n");
  const std::string answer = close();
  // The reported output is the command line followed by what the engine printed, with the final
  // newline trimmed. The \n in the raw string is the JSON escape, not a line break.
  EXPECT_EQ(answer,
            R"(err {"data":{"code":1,"output":"quillaret test -d )" + m_tree.string() +
                R"(\n1 test failed","step":"test"},"kind":"closeValidationFailed","leftBehind":[],"message":"the test validation exited 1; nothing was staged and nothing was written to git. It said: quillaret test -d )" +
                m_tree.string() + R"(\n1 test failed"})");
  EXPECT_TRUE(index_empty());
  EXPECT_FALSE(fs::exists(closures()));
  // Index comes right after test in the chain, so no index call proves that the chain halted at
  // the failure.
  EXPECT_EQ(m_engine.calls_of("index").size(), 0u);
}

TEST_F(TaskClose, NothingChangedIsStillPushedAndProposed) {
  // With this answer the index step leaves no change to commit. In the first test the same step
  // put traceability/spec-index.yaml into the task's commit.
  m_engine.scenario("index", "stdout", "nothing to index\n");
  const std::string answer = close("T2");  // already done
  ASSERT_TRUE(answer.starts_with("ok ")) << answer;
  const auto result = nlohmann::json::parse(answer.substr(3));
  EXPECT_TRUE(result["commit"].is_null());
  EXPECT_EQ(result["done"], "alreadyDone");
  // No commit was made, so the pushed lane still points at the commit of main. The push and the
  // proposal happen all the same.
  EXPECT_EQ(git_out(m_origin, {"rev-parse", "lane/t1"}), git_out(m_main, {"rev-parse", "main"}));
  EXPECT_EQ(gh_calls(), 1u);
  EXPECT_EQ(nlohmann::json::parse(read_file(closures() / "T2.json"))["done"], "alreadyDone");
}

// The proposal fails after the push, so the commit stays on origin. The record and the done mark
// come later in the chain and are never reached, which leaves the task open for another close.
TEST_F(TaskClose, AFailingProposalLeavesThePushedCommitAndNoRecord) {
  write_file(m_tree / "docs" / "a.md", "the task's work\n");
  gh("fail-stderr");
  const std::string answer = close();
  // HEAD is the task's own commit here, because the done commit was never made.
  const std::string commit = git_out(m_tree, {"rev-parse", "HEAD"});
  EXPECT_TRUE(answer.starts_with(R"(err {"data":{"commit":")" + commit +
                                 R"(","message":"git error: creating the pull request: pull request create failed)"))
      << answer;
  EXPECT_NE(answer.find(R"("proposal":null,"step":"proposal"},"kind":"closeStopped")"), std::string::npos) << answer;
  EXPECT_EQ(git_out(m_origin, {"rev-parse", "lane/t1"}), commit);
  EXPECT_FALSE(fs::exists(closures()));
  EXPECT_EQ(m_engine.calls_of("task-status").size(), 0u);
  EXPECT_EQ(events_named("governance_changed"), 0u);
}

// The done step fails after the record is written, so T1.json exists with a null done. A null must
// stay distinct from the text alreadyDone, which claims that the model has the task as done.
TEST_F(TaskClose, AnUnreadableDoneAnswerIsNotAlreadyDone) {
  write_file(m_tree / "docs" / "a.md", "the task's work\n");
  m_engine.scenario("task-status", "stdout", "done, I think\n");
  const std::string answer = close();
  EXPECT_NE(answer.find(R"("message":"the engine's answer could not be read: )"), std::string::npos) << answer;
  EXPECT_NE(answer.find(R"("step":"done"},"kind":"closeStopped")"), std::string::npos) << answer;
  EXPECT_TRUE(nlohmann::json::parse(read_file(closures() / "T1.json"))["done"].is_null());
}

TEST_F(TaskClose, RefusalsBeforeAnythingRuns) {
  EXPECT_EQ(close("../x"),
            R"(err {"data":{"0":"the task id '../x' cannot name a closure record file"},"kind":"ioError","leftBehind":[],"message":"io error: the task id '../x' cannot name a closure record file"})");
  // Replaces the recorded engine with one just below the minimum: 0.24.9 against 0.25.0.
  record_engine("0.24.9");
  EXPECT_EQ(close(),
            R"(err {"data":{"found":"0.24.9","minimum":"0.25.0"},"kind":"engineTooOld","leftBehind":[],"message":"`quillaret` 0.24.9 is older than this version needs (0.25.0 or newer).          Update it with `npm i -g quillaret`."})");
  // This case has to come after the version case, which needs the file that is removed here.
  fs::remove(m_home.path() / "ui-state" / "engines" / "t1.json");
  EXPECT_TRUE(close().starts_with(R"(err {"data":{"profile":null,"resolvedAt":null,"searched":null},"kind":"closeEngineUnresolved")"));
  // One check at the end covers all three refusals, since the list of calls grows over the whole
  // test.
  EXPECT_TRUE(m_engine.calls().empty());
}

// Puts the governance worktree on a branch without a slash. The lane is the part before the slash,
// as in lane/t1, so main-work has none.
class TaskCloseOnATrunk : public GovernedWorkspace {
 protected:
  TaskCloseOnATrunk() : GovernedWorkspace("main-work") {}
};

TEST_F(TaskCloseOnATrunk, ABranchWithoutALaneIsRefused) {
  record_engine();
  EXPECT_EQ(call("governance_task_close", R"({"threadId":"t1","taskId":"T1"})"),
            R"(err {"data":{"branch":"main-work"},"kind":"closeBranchWithoutLane","leftBehind":[],"message":"the governance worktree is on 'main-work', which has no lane (no `/` in its name), so the closing commit has no prefix and the push would reach a trunk. Nothing was touched."})");
  EXPECT_TRUE(m_engine.calls().empty());
}

}  // namespace
}  // namespace mq::commands::testing
