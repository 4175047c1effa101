// Chains through the dispatcher: a governance repository and a governed one, each with a bare
// origin, the engine, runner and gh stand-ins, and a recording shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "developments/model.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "lib/testing/headless_app.h"
#include "projects/machine.h"
#include "projects/store.h"
#include "projects/test_home.h"
#include "pty/event_switch.h"
#include "runs/registry.h"
#include "runs/testing/run_events.h"
#include "runs/testing/vzk_standin.h"
#include "threads/model.h"
#include "threads/registry.h"

namespace mq::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using git::testing::git_ok;
using git::testing::read_file;
using git::testing::write_file;
using json = nlohmann::json;
using threads::model::Role;

// T1 alone in F1, so that F1 has nothing pending once T1 is done; T2 and T3 in F2.
constexpr const char* roles =
    R"({"sets":[{"id":"duo","name":"Duo","roles":[{"role":"spec","display":"Specifier","writes":["governance"]},)"
    R"({"role":"dev","display":"Developer","writes":["governed"]}]}]})";

class ChainCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    pty::events::turn_on();
    ::setenv("MQ_GH_LOG", (m_home.path() / "gh.jsonl").c_str(), 1);
    write_file(m_gov.repo / "specs" / "t1.md", "# T1\n\nlog in\n");
    governance::testing::write_state(m_gov.repo, state());
    git_ok(m_gov.repo, {"add", "-A"});
    git_ok(m_gov.repo, {"commit", "-qm", "governance"});
    git_ok(m_gov.repo, {"worktree", "add", "-q", gov_root().string(), "-b", "g1"});
    git_ok(m_code.repo, {"worktree", "add", "-q", dev_tree().string(), "-b", "dev1"});
    m_engine.scenario("launch-plan", "json", roles);
    use_runner("");

    threads::model::Thread own{.id = "t1", .name = "Login  form", .description = "make it work"};
    own.roots = {threads::model::Root{.repo = m_gov.repo.string(), .worktree = gov_root().string(), .role = Role::governance},
                 threads::model::Root{.repo = m_code.repo.string(), .worktree = m_code.repo.string()}};
    add_thread(own);
    threads::model::Thread spec{.id = "gt", .name = "Specifier Login", .agent_profile_id = "claude"};
    spec.development_id = "d1";
    add_thread(spec);
    developments::model::Development development{.id = "d1", .name = "Login"};
    development.roots = std::vector<developments::model::DevelopmentRoot>{
        {m_gov.repo.string(), gov_root().string(), Role::governance, "g1"},
        {m_code.repo.string(), dev_tree().string(), Role::governed, "dev1"}};
    development.threads = std::vector<developments::model::DevelopmentThread>{{"gt", "spec", std::nullopt}};
    development.created_at = "2025-01-01T00:00:00Z";
    write_file(m_home.path() / "developments" / "d1.json", developments::model::to_json(development).dump());
    write_file(app_home() / "tasks" / "app.jsonl",
               R"({"op":"add","text":"Log in","description":"with a form","by":"user","at":"2025-01-01T00:00:00Z"})"
               "\n"
               R"({"op":"realized","id":1,"development":"d1"})"
               "\n"
               R"({"op":"add","text":"Unrealized","by":"user"})"
               "\n");
    ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(m_home.path() / "threads"));
  }
  void TearDown() override {
    m_app.app().get<runs::registry::RunRegistry>().shutdown_all();
    pty::events::turn_off();
    ::unsetenv("MQ_GH_LOG");
  }

  std::string state(const std::string& t1_repository = "code") const {
    return json{{"repositories", {{{"id", "code"}, {"name", "Code app"}, {"path", m_code.repo.string()}}}},
                {"features",
                 {{{"id", "F1"},
                   {"tasks",
                    {{{"id", "T1"}, {"kind", "development"}, {"status", "todo"}, {"spec", "specs/t1.md"},
                      {"summary", "Log in"}, {"repository", t1_repository}}}}},
                  {{"id", "F2"},
                   {"tasks",
                    {{{"id", "T2"}, {"kind", "development"}, {"status", "todo"}},
                     {{"id", "T3"}, {"kind", "development"}, {"status", "todo"}}}}}}}}
        .dump();
  }
  fs::path gov_root() const { return m_gov.dir.path() / ".worktrees" / "gov" / "g1"; }
  fs::path dev_tree() const { return m_gov.dir.path() / ".worktrees" / "repo" / "dev1"; }
  fs::path chain_tree(const std::string& leaf) const { return m_gov.dir.path() / ".worktrees" / "repo" / leaf; }
  fs::path app_home() const { return m_home.path() / "ui-state"; }

  void add_thread(const threads::model::Thread& thread) {
    auto record = thread;
    record.created_at = "2025-01-01T00:00:00Z";
    write_file(m_home.path() / "threads" / (thread.id + ".json"), threads::model::to_json(record).dump());
  }
  void use_runner(const std::string& variables) {
    const auto exe = runs::testing::vzk_wrapper(m_home.path(), "MQ_VZK_LOG=" + (m_home.path() / "vzk.jsonl").string() + " " + variables);
    write_file(app_home() / "preferences.json", json{{"kestruneExe", exe.string()}}.dump());
  }
  std::string kind_of(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    if (answered.resolved) return "ok";
    return json::parse(answered.json)["kind"].get<std::string>();
  }
  json error_of(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    EXPECT_FALSE(answered.resolved) << answered.json;
    return json::parse(answered.json);
  }
  std::uint64_t start(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    EXPECT_TRUE(answered.resolved) << answered.json;
    if (!answered.resolved) return 0;
    return json::parse(answered.json)["ordinal"].get<std::uint64_t>();
  }
  std::uint64_t thread_chain(const std::string& more = "") {
    return start("run_start", R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","profile":"a","repo":")" +
                                  m_code.repo.string() + "\"" + more + "}");
  }
  std::uint64_t task_chain(const std::string& identifier, const std::string& more = "") {
    return start("task_chain_start", R"({"taskId":1,"identifier":")" + identifier + R"(","profile":"a")" + more + "}");
  }
  std::vector<nlohmann::ordered_json> events(std::string_view name) {
    std::vector<nlohmann::ordered_json> found;
    for (const auto& emitted : m_app.shell().events()) {
      if (emitted.event == name) found.push_back(emitted.payload);
    }
    return found;
  }
  std::string output(std::uint64_t ordinal) { return runs::testing::run_output(m_app.shell(), ordinal); }
  std::optional<nlohmann::ordered_json> wait_exit(std::uint64_t ordinal) {
    return runs::testing::wait_run_exit(m_app.shell(), ordinal);
  }
  bool wait_output(std::uint64_t ordinal, std::string_view needle) {
    return runs::testing::wait_run_output(m_app.shell(), ordinal, needle);
  }
  // The exit event without its ordinal and thread.
  static std::string ending(const nlohmann::ordered_json& exit) {
    return json{{"code", exit["code"]}, {"step", exit["step"]}}.dump();
  }
  std::vector<json> gh_calls() {
    std::vector<json> calls;
    std::ifstream in(m_home.path() / "gh.jsonl");
    for (std::string line; std::getline(in, line);) {
      auto call = json::parse(line);
      calls.push_back(json{{"argv", call["argv"]}, {"cwd", call["cwd"]}});
    }
    return calls;
  }
  // The states of the work reports written under the governance root.
  std::vector<std::string> reported_states() {
    std::vector<std::string> states;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(gov_root() / "work-reports", error)) {
      states.push_back(json::parse(read_file(entry.path()))["state"].get<std::string>());
    }
    std::sort(states.begin(), states.end());
    return states;
  }
  // The arguments of the runner's last run.
  json last_runner_args() {
    std::ifstream in(m_home.path() / "vzk.jsonl");
    json last;
    for (std::string line; std::getline(in, line);) last = json::parse(line)["argv"];
    return last;
  }
  static bool holds(const json& args, const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == a && args[i + 1] == b) return true;
    }
    return false;
  }
  std::vector<std::string> report_keys() {
    std::vector<std::string> keys;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(gov_root() / "work-reports", error)) {
      keys.push_back(entry.path().stem().string());
    }
    return keys;
  }
  bool leases_left() {
    std::error_code error;
    return fs::exists(app_home() / "work", error) && !fs::is_empty(app_home() / "work", error);
  }
  bool on_origin(const git::testing::RepoWithOrigin& fixture, const std::string& branch) {
    return !git_ok(fixture.origin, {"branch", "--list", branch}).empty();
  }

  projects::testing::TempHome m_home;
  governance::testing::EngineStandIn m_engine;
  git::testing::RepoWithOrigin m_gov;
  git::testing::RepoWithOrigin m_code;
  lib::testing::HeadlessApp m_app;
};

TEST_F(ChainCommands, AnApprovedThreadChainPublishesBothBranchesAndProposes) {
  const auto ordinal = thread_chain();
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ(ending(*exit), R"({"code":0,"step":4})") << output(ordinal);
  // The governance branch had no upstream yet: it was published with one.
  EXPECT_TRUE(on_origin(m_gov, "g1"));
  EXPECT_EQ(git_ok(gov_root(), {"rev-parse", "--abbrev-ref", "g1@{upstream}"}), "origin/g1\n");
  EXPECT_TRUE(on_origin(m_code, "t1"));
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
  git_ok(m_gov.repo, {"remote", "set-url", "origin", (m_gov.dir.path() / "gone.git").string()});
  const auto ordinal = thread_chain();
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ(ending(*exit), R"({"code":null,"step":3})");
  EXPECT_TRUE(output(ordinal).ends_with("\r\n"));
  EXPECT_NE(output(ordinal).find("git error: pushing"), std::string::npos) << output(ordinal);
  EXPECT_TRUE(gh_calls().empty());
  // The runner approved: the work source hears that, whatever the publication did.
  EXPECT_EQ(reported_states(), std::vector<std::string>{"approved"});
}

TEST_F(ChainCommands, RunStartRefusalsOfTheChainPath) {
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
  write_file(app_home() / "preferences.json", "{}");
  EXPECT_EQ(kind_of("run_start", base + R"(,"repo":")" + m_code.repo.string() + "\"}"), "vzkExeUndeclared");
}

TEST_F(ChainCommands, AHeldPlaceReportsItsTaskAndAnApprovedRunNeedsAskingAgain) {
  use_runner("MQ_VZK_WAIT=1");
  const auto first = thread_chain();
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
  EXPECT_NE(output(resumed).find("kestrune resume"), std::string::npos);
  EXPECT_EQ(kind_of("run_start", R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","profile":"a","repo":")" +
                                     m_code.repo.string() + "\"}"),
            "vzkPreviousRunApproved");
  EXPECT_FALSE(leases_left());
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
  EXPECT_NE(git::worktree::branch_exists(m_code.repo, "T1"), std::optional<bool>(true));
  EXPECT_EQ(json::parse(m_app.dispatch("runs_list", "{}").json).size(), 0U);
  EXPECT_FALSE(leases_left());
  // The launch was released with the call.
  fs::remove(app_home() / "vzk");
  const auto ordinal = task_chain("T1");
  ASSERT_TRUE(wait_exit(ordinal));
}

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
}  // namespace mq::commands
