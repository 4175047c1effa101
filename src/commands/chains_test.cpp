// Chains of a thread through the dispatcher (run_start in chain mode).
#include "commands/chains_test_fixture.h"

namespace mq::commands::chain_testing {
namespace {

// Starts chains through the dispatcher and checks what each one leaves behind: exit code and step,
// pushed branches, the proposal call, reported states, leases and worktrees. A chain goes on after
// the call that started it has returned, so the tests keep the ordinal they get and block in
// wait_exit or wait_output before they look at results. Refused starts are checked from the other
// side: they must give back the lease, the run entry and the worktree they had taken.
TEST_F(ChainCommands, AnApprovedThreadChainPublishesBothBranchesAndProposes) {
  const auto ordinal = thread_chain();
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ(ending(*exit), R"({"code":0,"step":4})") << output(ordinal);
  // The governance branch had no upstream yet: it was published with one.
  EXPECT_TRUE(on_origin(m_gov, "g1"));
  EXPECT_EQ(git_ok(gov_root(), {"rev-parse", "--abbrev-ref", "g1@{upstream}"}), "origin/g1\n");
  EXPECT_TRUE(on_origin(m_code, "t1"));
  // Exactly one call is expected, made from the thread's chain worktree and not from the
  // repository itself.
  EXPECT_EQ(gh_calls(), std::vector<json>{json({{"argv", {"pr", "create", "--fill"}}, {"cwd", chain_tree("t1").string()}})});
  EXPECT_EQ(reported_states(), std::vector<std::string>{"approved"});
  EXPECT_FALSE(leases_left());
  // No identifier: no engine step.
  EXPECT_TRUE(m_engine.calls_of("task-status").empty());
  EXPECT_TRUE(events("governance_changed").empty());
  const auto listed = json::parse(m_app.dispatch("runs_list", "{}").json);
  EXPECT_EQ(listed[0]["exitCode"], 0);
  EXPECT_EQ(listed[0]["root"], chain_tree("t1").string());
  // The record keeps the worktree for a later run.
  EXPECT_TRUE(fs::exists(chain_tree("t1") / ".vzk"));
}

TEST_F(ChainCommands, ARejectedGovernancePushStopsBeforeTheProposal) {
  // Points the governance repository's origin at gone.git, so that its push fails while the code
  // repository's remote stays as it was.
  git_ok(m_gov.repo, {"remote", "set-url", "origin", (m_gov.dir.path() / "gone.git").string()});
  const auto ordinal = thread_chain();
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  // Stops one step earlier than the approved chain, at 3 instead of 4, and carries no exit code.
  EXPECT_EQ(ending(*exit), R"({"code":null,"step":3})");
  EXPECT_TRUE(output(ordinal).ends_with("\r\n"));
  EXPECT_NE(output(ordinal).find("git error: pushing"), std::string::npos) << output(ordinal);
  EXPECT_TRUE(gh_calls().empty());
  // The runner approved: the work source hears that, whatever the publication did.
  EXPECT_EQ(reported_states(), std::vector<std::string>{"approved"});
}

TEST_F(ChainCommands, RunStartRefusalsOfTheChainPath) {
  // Left open at the end: each use adds either the closing brace alone or a further field and then
  // the brace.
  const std::string base = R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","profile":"a")";
  const auto unnamed = error_of("run_start", base + "}");
  EXPECT_EQ(unnamed["kind"], "chainWorktreeUnavailable");
  EXPECT_EQ(unnamed["data"]["path"], "");
  EXPECT_EQ(unnamed["data"]["reason"], "no governed repository was named for the chain to run in");
  // A fresh start needs a profile; the lease and the ordinal are given back.
  EXPECT_EQ(kind_of("run_start", R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","repo":")" +
                                     m_code.repo.string() + "\"}"),
            "profileNotChosen");
  EXPECT_FALSE(leases_left());
  EXPECT_EQ(json::parse(m_app.dispatch("runs_list", "{}").json).size(), 0U);
  EXPECT_FALSE(fs::exists(chain_tree("t1")));
  // With the preferences emptied, even a request that names both a repository and a profile is
  // refused.
  write_file(app_home() / "preferences.json", "{}");
  EXPECT_EQ(kind_of("run_start", base + R"(,"repo":")" + m_code.repo.string() + "\"}"), "vzkExeUndeclared");
}

TEST_F(ChainCommands, AHeldPlaceReportsItsTaskAndAnApprovedRunNeedsAskingAgain) {
  use_runner("MQ_VZK_WAIT=1");
  const auto first = thread_chain();
  // The first chain must be under way before the second start is tried, or there would be no work
  // in flight to refuse it.
  ASSERT_TRUE(wait_output(first, "started"));
  const auto held = error_of("run_start", R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","profile":"a","repo":")" +
                                              m_code.repo.string() + "\"}");
  EXPECT_EQ(held["kind"], "chainWorktreeUnavailable");
  EXPECT_EQ(held["data"]["reason"], "this repository already has work in flight: 't1'. Finish it or release it.");
  EXPECT_EQ(m_app.dispatch("run_interrupt", R"({"threadId":"t1","kind":"vzk"})").json, "null");
  const auto stopped = wait_exit(first);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(ending(*stopped), R"({"code":12,"step":2})");
  EXPECT_EQ(reported_states(), std::vector<std::string>{"cancelled"});

  // An undecided record resumes without a profile; this one ends approved.
  use_runner("");
  const auto resumed = start("run_start", R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","repo":")" +
                                              m_code.repo.string() + "\"}");
  ASSERT_TRUE(wait_exit(resumed));
  // The command in the output tells the two paths apart: "kestrune resume" for the undecided
  // record here, "kestrune duo" for the rerun at the end.
  EXPECT_NE(output(resumed).find("kestrune resume"), std::string::npos);
  EXPECT_EQ(kind_of("run_start", R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","profile":"a","repo":")" +
                                     m_code.repo.string() + "\"}"),
            "vzkPreviousRunApproved");
  // A refused start must leave no lease, or the rerun below could find the place held.
  EXPECT_FALSE(leases_left());
  // The thread whose start was just refused is accepted once rerunApproved is set.
  const auto again = thread_chain(R"(,"rerunApproved":true)");
  ASSERT_TRUE(wait_exit(again));
  EXPECT_NE(output(again).find("kestrune duo"), std::string::npos);
}

TEST_F(ChainCommands, AnUnwritableRequirementGivesEverythingBack) {
  // The subject file's folder is a file.
  write_file(app_home() / "vzk", "in the way");
  const auto failed = error_of("task_chain_start", R"({"taskId":1,"identifier":"T1","profile":"a"})");
  EXPECT_EQ(failed["kind"], "requirementUnwritable");
  EXPECT_FALSE(fs::exists(chain_tree("T1")));
  // branch_exists gives an optional, so comparing with true lets both false and an empty answer
  // pass.
  EXPECT_NE(git::worktree::branch_exists(m_code.repo, "T1"), std::optional<bool>(true));
  EXPECT_EQ(json::parse(m_app.dispatch("runs_list", "{}").json).size(), 0U);
  EXPECT_FALSE(leases_left());
  // The launch was released with the call.
  fs::remove(app_home() / "vzk");
  // Uses T1 again, so that anything the failed start had kept under that identifier would get in
  // the way.
  const auto ordinal = task_chain("T1");
  ASSERT_TRUE(wait_exit(ordinal));
}

}  // namespace
}  // namespace mq::commands::chain_testing
