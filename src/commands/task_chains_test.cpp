// Chains of a task of the general task list through the dispatcher: the preview, the start and
// the development's thread.
#include "commands/chains_test_fixture.h"

#include <functional>
#include <map>

#include "governance/cache.h"
#include "runs/task_chains.h"

namespace mq::commands::chain_testing {
namespace {

TEST_F(ChainCommands, AnApprovedTaskChainMarksTheTaskDoneAndMergesIntoItsDevelopment) {
  use_runner("MQ_VZK_COMMIT=chain-work");
  const auto ordinal = task_chain("T1");
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ(ending(*exit), R"({"code":0,"step":4})") << output(ordinal);
  const auto shown = output(ordinal);
  EXPECT_NE(shown.find("\r\ngit add -- model/state.json\r\ngit commit -m gov: T1 -> done  [T1]\r\n"), std::string::npos)
      << shown;
  EXPECT_EQ(git_ok(gov_root(), {"log", "-1", "--format=%s"}), "gov: T1 -> done  [T1]\n");
  ASSERT_EQ(events("governance_changed").size(), 1U);
  EXPECT_EQ(events("governance_changed")[0].dump(), nlohmann::ordered_json({{"root", gov_root().string()}}).dump());
  // Merged locally; the chain's branch never reaches the origin and no proposal is opened.
  EXPECT_EQ(read_file(dev_tree() / "vzk-work.txt"), "chain-work");
  EXPECT_FALSE(on_origin(m_code, "T1"));
  EXPECT_TRUE(gh_calls().empty());
  EXPECT_EQ(reported_states(), std::vector<std::string>{"approved"});
  // The frozen specification and the role documents travelled with the run.
  const auto args = last_runner_args();
  const auto key = report_keys().at(0);
  EXPECT_TRUE(holds(args, "--with", (app_home() / "runs" / key / "spec" / "t1.md").string())) << args;
  EXPECT_EQ(read_file(app_home() / "runs" / key / "spec" / "t1.md"), "# T1\n\nlog in\n");
  EXPECT_TRUE(holds(args, "--instruct", "developer=" + (app_home() / "instructions" / "gt-T1-developer.md").string()));
  EXPECT_TRUE(holds(args, "--instruct", "reviewer=" + (app_home() / "instructions" / "gt-T1-reviewer.md").string()));
  const auto list = json::parse(m_app.dispatch("runs_list", "{}").json);
  EXPECT_EQ(list[0]["identifier"], "T1");
  EXPECT_EQ(list[0]["threadId"], "gt");
}

// The task is done only once its work reached the development's branch: a refused merge leaves the
// engine unasked, the governance worktree as it was, and says so in the run's output.
TEST_F(ChainCommands, ATaskWhoseMergeIsRefusedIsLeftAsItWas) {
  use_runner("MQ_VZK_COMMIT=chain-work");
  // What a build left in the development's worktree, and the chain's commit would overwrite.
  write_file(dev_tree() / "vzk-work.txt", "left by a build");
  const auto gov_state = [&] {
    return git_ok(gov_root(), {"rev-parse", "HEAD"}) + git_ok(gov_root(), {"diff", "HEAD"}) +
           git_ok(gov_root(), {"ls-files", "--others", "--exclude-standard", "--", "model"}) +
           read_file(gov_root() / "model" / "state.json");
  };
  const std::string before = gov_state();
  const std::string dev_head = git_ok(dev_tree(), {"rev-parse", "HEAD"});
  const auto ordinal = task_chain("T1");
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ(ending(*exit), R"({"code":null,"step":4})") << output(ordinal);
  EXPECT_TRUE(m_engine.calls_of("task-status").empty());
  EXPECT_EQ(gov_state(), before);
  EXPECT_EQ(git_ok(gov_root(), {"log", "--format=%s"}).find("-> done"), std::string::npos);
  EXPECT_TRUE(events("governance_changed").empty());
  const auto shown = output(ordinal);
  EXPECT_TRUE(shown.ends_with("quillaret task-status: not run, since the work did not reach the development's "
                              "branch, so the task was left as it was\r\n"))
      << shown;
  EXPECT_EQ(shown.find("quillaret task-status --id"), std::string::npos) << shown;
  // Nothing of the merge happened, and nothing was proposed.
  EXPECT_EQ(git_ok(dev_tree(), {"rev-parse", "HEAD"}), dev_head);
  EXPECT_EQ(read_file(dev_tree() / "vzk-work.txt"), "left by a build");
  EXPECT_TRUE(gh_calls().empty());
  // The runner's verdict still reaches the work source.
  EXPECT_EQ(reported_states(), std::vector<std::string>{"approved"});
  // The run's state view says the approval never reached home.
  const auto target = json::parse(m_app.dispatch("task_chain_target", json{{"taskId", 1}, {"identifier", "T1"}}.dump()).json);
  EXPECT_EQ(target["previousRun"], json::parse(R"({"outcome":"APPROVED","iterations":1,"finishFailedAt":4})"));
}

TEST_F(ChainCommands, WhatTheEngineAnswersDecidesTheGovernanceCommit) {
  struct Case {
    std::string identifier;
    std::string exit;
    std::string stdout_text;
    std::string shown;
    bool changed;
  };
  const Case cases[] = {
      {"T2", "1", "", "no task T2 here", false},
      {"T3", "0", R"({"changed":true})", "the engine says it wrote and did not name the file, so nothing was staged\r\n", true},
  };
  const std::string before = git_ok(gov_root(), {"rev-parse", "HEAD"});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.identifier);
    m_engine.scenario("task-status", "exit", c.exit);
    m_engine.scenario("task-status", "stdout", c.stdout_text);
    if (c.exit != "0") m_engine.scenario("task-status", "stderr", c.shown);
    const auto changed_before = events("governance_changed").size();
    const auto ordinal = task_chain(c.identifier);
    const auto exit = wait_exit(ordinal);
    ASSERT_TRUE(exit);
    // The engine's answer never stops the rest of the finish.
    EXPECT_EQ(ending(*exit), R"({"code":0,"step":4})");
    EXPECT_NE(output(ordinal).find("quillaret task-status --id " + c.identifier + " --set done -d " + gov_root().string() +
                                   " --json"),
              std::string::npos);
    EXPECT_NE(output(ordinal).find(c.shown), std::string::npos) << output(ordinal);
    EXPECT_EQ(events("governance_changed").size() - changed_before, c.changed ? 1U : 0U);
    EXPECT_EQ(git_ok(gov_root(), {"rev-parse", "HEAD"}), before);
  }
}

TEST_F(ChainCommands, TheRunnersVerdictDecidesTheRecordedEnd) {
  use_runner("MQ_VZK_EXIT=10");
  const auto escalated = task_chain("T2");
  const auto first = wait_exit(escalated);
  ASSERT_TRUE(first);
  EXPECT_EQ(ending(*first), R"({"code":10,"step":2})");
  use_runner("MQ_VZK_WAIT=1");
  const auto killed = task_chain("T3");
  ASSERT_TRUE(wait_output(killed, "started"));
  // The same identifier is not launched twice while its run lives.
  EXPECT_EQ(kind_of("task_chain_start", R"({"taskId":1,"identifier":"T3","profile":"a"})"), "identifierAlreadyLaunching");
  EXPECT_EQ(m_app.dispatch("run_kill", R"({"threadId":"gt","kind":"vzk"})").json, "null");
  const auto second = wait_exit(killed);
  ASSERT_TRUE(second);
  EXPECT_EQ(ending(*second), R"({"code":null,"step":2})");
  EXPECT_EQ(reported_states(), (std::vector<std::string>{"handedToHuman", "infrastructureFailure"}));
  EXPECT_TRUE(m_engine.calls_of("task-status").empty());
  EXPECT_FALSE(leases_left());
}

// An approved chain recorded without a code is told from a killed one only by the step its
// finish reached; the run keeps it, in the list and in runs.json, and the next preview of the
// place says the approval never reached home.
TEST_F(ChainCommands, TheStepAChainsFinishReachedStaysWithTheRun) {
  // The code and the step of a listed or noted run, as the exit event gives them.
  const auto ended = [](const json& run) {
    return json({{"code", run.value("exitCode", json("absent"))}, {"step", run.value("step", json())}}).dump();
  };
  struct Case {
    std::string name;
    std::function<std::uint64_t()> start;
    std::string ending;
    std::string previewed;  // the preview's previous run afterwards; empty: not asked
  };
  const Case cases[] = {
      {"its merge home refused",
       [&] {
         use_runner("MQ_VZK_COMMIT=chain-work");
         // What a build left in the development's worktree stands in the merge's way.
         write_file(dev_tree() / "vzk-work.txt", "left by a build");
         return task_chain("T2");
       },
       R"({"code":null,"step":4})", R"({"outcome":"APPROVED","iterations":1,"finishFailedAt":4})"},
      {"approved and merged home",
       [&] {
         fs::remove(dev_tree() / "vzk-work.txt");
         return task_chain("T1");
       },
       R"({"code":0,"step":4})", R"({"outcome":"APPROVED","iterations":1})"},
      {"killed",
       [&] {
         use_runner("MQ_VZK_WAIT=1");
         const auto ordinal = task_chain("T3");
         EXPECT_TRUE(wait_output(ordinal, "started"));
         EXPECT_EQ(m_app.dispatch("run_kill", R"({"threadId":"gt","kind":"vzk"})").json, "null");
         return ordinal;
       },
       R"({"code":null,"step":2})", ""},
      {"its publishing refused",
       [&] {
         use_runner("");
         git_ok(m_gov.repo, {"remote", "set-url", "origin", (m_gov.dir.path() / "gone.git").string()});
         return thread_chain();
       },
       R"({"code":null,"step":3})", ""},
  };
  std::map<std::uint64_t, std::string> endings;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ordinal = c.start();
    ASSERT_NE(ordinal, 0U);
    const auto exit = wait_exit(ordinal);
    ASSERT_TRUE(exit);
    ASSERT_EQ(ending(*exit), c.ending) << output(ordinal);
    endings[ordinal] = c.ending;
    // The list the window loads says what the event said.
    for (const auto& run : json::parse(m_app.dispatch("runs_list", "{}").json)) {
      if (run["ordinal"] == ordinal) {
        EXPECT_EQ(ended(run), c.ending);
      }
    }
    if (c.previewed.empty()) continue;
    // The runner closed its record with the verdict, whatever the finish did after it.
    const auto state = json::parse(m_app.dispatch("vzk_state", json{{"ordinal", ordinal}}.dump()).json);
    EXPECT_EQ(state["outcome"], "APPROVED");
    const auto identifier = c.name == "approved and merged home" ? "T1" : "T2";
    const auto preview = json::parse(m_app.dispatch("task_chain_target", json{{"taskId", 1}, {"identifier", identifier}}.dump()).json);
    EXPECT_EQ(preview["resumption"], "newRun");
    EXPECT_EQ(preview["previousRun"], json::parse(c.previewed));
  }
  // A restarted registry reads every step back from runs.json.
  const auto file = app_home() / "runs.json";
  // The file leaves out an exit code that never came, where the event and the list say null.
  const auto ended_in_file = [](const json& run) {
    return json({{"code", run.value("exitCode", json())}, {"step", run.value("step", json())}}).dump();
  };
  const auto noted_runs = json::parse(read_file(file));
  ASSERT_EQ(noted_runs["runs"].size(), endings.size());
  for (const auto& noted : noted_runs["runs"]) {
    EXPECT_EQ(ended_in_file(noted), endings.at(noted["ordinal"].get<std::uint64_t>()));
  }
  const auto restarted = runs::registry::RunRegistry::load_in(file);
  const auto listed = restarted->list().value();
  ASSERT_EQ(listed.size(), endings.size());
  for (const auto& run : listed) EXPECT_EQ(ended(json::parse(nlohmann::ordered_json(run).dump())), endings.at(run.ordinal));
  // And the preview of the refused place still says so.
  const auto target = runs::task_chain_target(m_app.app().get<threads::registry::ThreadRegistry>(),
                                              m_app.app().get<governance::Cache>(), *restarted, 1, "T2");
  ASSERT_TRUE(target && target->previous_run);
  EXPECT_EQ(target->previous_run->finish_failed_at, 4U);
}

TEST_F(ChainCommands, ADevelopmentWithNothingPendingIsProposedAgainstEachTrunk) {
  const fs::path project = m_home.path() / "project";
  write_file(projects::store::declaration_path(project), R"({"id":"p","name":"P","trunk":"main","autoPropose":true})");
  projects::machine::MachineState machine{.id = "p", .root = project.string()};
  machine.development_ids = {"d1"};
  ASSERT_TRUE(projects::machine::save(machine));
  const auto ordinal = task_chain("T1");
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ(ending(*exit), R"({"code":0,"step":4})") << output(ordinal);
  const std::string pr = "https://github.com/example/repo/pull/1";
  EXPECT_TRUE(output(ordinal).ends_with(
      "autoPropose: no development task of F1 is pending; pushing and proposing each root against its own trunk\r\n" +
      m_gov.repo.string() + ": " + pr + "\r\n" + m_code.repo.string() + ": " + pr + "\r\n"))
      << output(ordinal);
  const auto calls = gh_calls();
  ASSERT_EQ(calls.size(), 2U);
  // The governance root has no trunk; the governed one is proposed against its own.
  EXPECT_EQ(calls[0]["argv"], json({"pr", "create", "--head", "g1", "--fill"}));
  EXPECT_EQ(calls[1]["argv"], json({"pr", "create", "--base", "main", "--head", "dev1", "--fill"}));
  EXPECT_TRUE(on_origin(m_code, "dev1"));
  EXPECT_FALSE(on_origin(m_code, "T1"));
}

TEST_F(ChainCommands, ThePreviewNamesThePlaceAndWhatTheRunnerWouldGet) {
  const auto preview = m_app.dispatch("task_chain_target", R"({"taskId":1,"identifier":"T1"})");
  ASSERT_TRUE(preview.resolved) << preview.json;
  const auto developer = app_home() / "instructions" / "gt-T1-developer.md";
  const auto reviewer = app_home() / "instructions" / "gt-T1-reviewer.md";
  EXPECT_EQ(preview.json,
            nlohmann::ordered_json({{"repo", "Code app"},
                                    {"worktree", chain_tree("T1").string()},
                                    {"threadId", "gt"},
                                    {"resumption", "fresh"},
                                    {"instructions",
                                     {{{"role", "developer"}, {"file", developer.string()}},
                                      {{"role", "reviewer"}, {"file", reviewer.string()}}}},
                                    {"instructionsDegraded", nullptr},
                                    {"mergeInto", "dev1"}})
                .dump());
  // A preview writes nothing.
  EXPECT_FALSE(fs::exists(developer));
  // Without documents from the engine.
  m_engine.scenario("skills", "exit", "1");
  const auto bare = json::parse(m_app.dispatch("task_chain_target", R"({"taskId":1,"identifier":"T1"})").json);
  EXPECT_EQ(bare["instructions"], json::array());
  EXPECT_EQ(bare["instructionsDegraded"], "noDocuments");
  const auto ordinal = task_chain("T1");
  ASSERT_TRUE(wait_exit(ordinal));
  EXPECT_EQ(last_runner_args().dump().find("--instruct"), std::string::npos);
  // An approved run in the worktree.
  m_engine.clear_scenario();
  m_engine.scenario("launch-plan", "json", roles);
  const auto after = json::parse(m_app.dispatch("task_chain_target", R"({"taskId":1,"identifier":"T1"})").json);
  EXPECT_EQ(after["resumption"], "newRun");
  EXPECT_EQ(after["previousRun"], json({{"outcome", "APPROVED"}, {"iterations", 1}}));
  EXPECT_EQ(kind_of("task_chain_start", R"({"taskId":1,"identifier":"T1","profile":"a"})"), "vzkPreviousRunApproved");
}

TEST_F(ChainCommands, TaskRefusals) {
  struct Case {
    std::string name;
    std::string arguments;
    std::string kind;
  };
  const Case cases[] = {
      {"a task without development", R"({"taskId":2,"identifier":"T1"})", "taskNotRealized"},
      {"a task the list does not hold", R"({"taskId":9,"identifier":"T1"})", "taskNotRealized"},
      {"an identifier that reads as an option", R"({"taskId":1,"identifier":"-x"})", "chainWorktreeUnavailable"},
      {"an identifier git refuses", R"({"taskId":1,"identifier":"a..b"})", "chainWorktreeUnavailable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kind_of("task_chain_target", c.arguments), c.kind);
    EXPECT_EQ(kind_of("task_chain_start", c.arguments), c.kind);
  }
  const auto refused = error_of("task_chain_start", R"({"taskId":1,"identifier":"a..b"})");
  EXPECT_EQ(refused["data"]["reason"], "'a..b' is not a branch name git accepts");
  EXPECT_EQ(refused["data"]["path"], chain_tree("a..b").string());
  EXPECT_FALSE(leases_left());
  EXPECT_EQ(kind_of("task_chain_target", R"({"taskId":1,"identifier":"feature/login"})"), "ok");
  // The model places T1 in another checkout.
  const std::string other = (m_gov.dir.path() / "other").string();
  auto model = json::parse(state("elsewhere"));
  model["repositories"].push_back({{"id", "elsewhere"}, {"name", "Other"}, {"path", other}});
  governance::testing::write_state(gov_root(), model.dump());
  const auto placed = error_of("task_chain_start", R"({"taskId":1,"identifier":"T1","profile":"a"})");
  EXPECT_EQ(placed["kind"], "chainTaskInOtherRepository");
  EXPECT_EQ(placed["data"], json({{"governed", m_code.repo.string()}, {"path", other}, {"repository", "elsewhere"}}));
}

TEST_F(ChainCommands, TheDevelopmentThreadIsCreatedOnce) {
  const auto made = m_app.dispatch("task_development_thread", R"({"taskId":1,"identifier":"T1"})");
  ASSERT_TRUE(made.resolved) << made.json;
  const auto thread = json::parse(made.json);
  EXPECT_EQ(thread["developmentId"], "d1");
  EXPECT_EQ(thread["agentProfileId"], "claude");
  EXPECT_EQ(thread["description"], "T1\n\nLog in\n\nwith a form\n\nLog in\n\nspecs/t1.md");
  const auto taken = error_of("task_development_thread", R"({"taskId":1,"identifier":"T1"})");
  EXPECT_EQ(taken["kind"], "developmentRoleTaken");
  EXPECT_EQ(taken["data"]["thread"], thread["id"]);
  EXPECT_EQ(kind_of("task_development_thread", R"({"taskId":2,"identifier":"T1"})"), "taskNotRealized");
}

}  // namespace
}  // namespace mq::commands::chain_testing
