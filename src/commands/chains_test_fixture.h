// Test fixture of the chain commands through the dispatcher: a governance repository and a
// governed one, each with a bare origin, a development over both with a governance thread, a task
// it realises, the engine, runner and gh stand-ins, and a recording shell.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "developments/model.h"
#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "lib/event_switch.h"
#include "lib/testing/headless_app.h"
#include "projects/machine.h"
#include "projects/store.h"
#include "runs/registry.h"
#include "runs/testing/run_events.h"
#include "runs/testing/vzk_standin.h"
#include "threads/model.h"
#include "threads/registry.h"

namespace mq::commands::chain_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using git::testing::git_ok;
using git::testing::read_file;
using git::testing::write_file;
using json = nlohmann::json;
using threads::model::Role;

// The launch plan's one role set: "spec" writes governance, "dev" the governed repository.
inline constexpr const char* roles =
    R"({"sets":[{"id":"duo","name":"Duo","roles":[{"role":"spec","display":"Specifier","writes":["governance"]},)"
    R"({"role":"dev","display":"Developer","writes":["governed"]}]}]})";

class ChainCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Turned on before any record is written and turned off in TearDown once the runs are shut
    // down.
    lib::events::turn_on();
    ::setenv("MQ_GH_LOG", (m_home.path() / "gh.jsonl").c_str(), 1);
    write_file(m_gov.repo / "specs" / "t1.md", "# T1\n\nlog in\n");
    governance::testing::write_state(m_gov.repo, state());
    // The spec and the state must be committed before the worktree is added: g1 branches from
    // HEAD, so uncommitted files would be absent from gov_root().
    git_ok(m_gov.repo, {"add", "-A"});
    git_ok(m_gov.repo, {"commit", "-qm", "governance"});
    git_ok(m_gov.repo, {"worktree", "add", "-q", gov_root().string(), "-b", "g1"});
    git_ok(m_code.repo, {"worktree", "add", "-q", dev_tree().string(), "-b", "dev1"});
    m_engine.scenario("launch-plan", "json", roles);
    use_runner("");

    threads::model::Thread own{.id = "t1", .name = "Login  form", .description = "make it work"};
    // The governance root is the worktree that development d1 also uses, while the code root names
    // the repository's own checkout as its worktree. A thread chain therefore starts from
    // m_code.repo, not from dev_tree().
    own.roots = {threads::model::Root{.repo = m_gov.repo.string(), .worktree = gov_root().string(), .role = Role::governance},
                 threads::model::Root{.repo = m_code.repo.string(), .worktree = m_code.repo.string()}};
    add_thread(own);
    threads::model::Thread spec{.id = "gt", .name = "Specifier Login", .agent_profile_id = "claude"};
    // The link is kept on both sides: the thread names d1 here, and d1 lists gt under the role
    // "spec" below.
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
    // The app is constructed before SetUp runs, so the thread files did not exist then; the reload
    // comes after the last add_thread.
    ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(m_home.path() / "threads"));
  }
  void TearDown() override {
    // Runs are stopped while the log variable is still set and before the members remove the
    // directories those runs work in.
    m_app.app().get<runs::registry::RunRegistry>().shutdown_all();
    lib::events::turn_off();
    ::unsetenv("MQ_GH_LOG");
  }

  // T1 alone in F1, so that F1 has nothing pending once T1 is done; T2 and T3 in F2.
  std::string state(const std::string& t1_repository = "code") const {
    // In nlohmann's braced lists, a list of pairs that each start with a string becomes an object
    // and other lists become arrays. The extra braces around the single repository and around T1
    // therefore make arrays of one; dropping a pair changes the shape of the document. A
    // t1_repository other than "code" names a repository the state does not declare.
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

  // Works on a copy to stamp a fixed creation time, so the caller's thread keeps its own. This
  // only writes the file; it does not reload the registry.
  void add_thread(const threads::model::Thread& thread) {
    auto record = thread;
    record.created_at = "2025-01-01T00:00:00Z";
    write_file(m_home.path() / "threads" / (thread.id + ".json"), threads::model::to_json(record).dump());
  }
  // Points the preferences at a wrapper that sets the log path followed by the given NAME=value
  // text. A test can call it again to change the runner's behaviour; the log path stays the same,
  // so last_runner_args keeps working.
  void use_runner(const std::string& variables) {
    const auto exe = runs::testing::vzk_wrapper(m_home.path(), "MQ_VZK_LOG=" + (m_home.path() / "vzk.jsonl").string() + " " + variables);
    write_file(app_home() / "preferences.json", json{{"kestruneExe", exe.string()}}.dump());
  }
  // Expects a rejection to be an object with a "kind". Argument errors answered as a bare JSON
  // string make the lookup throw, which fails the test.
  std::string kind_of(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    if (answered.resolved) return "ok";
    return json::parse(answered.json)["kind"].get<std::string>();
  }
  // An unexpected success is recorded as a failure without stopping, and its answer is returned in
  // place of the error.
  json error_of(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    EXPECT_FALSE(answered.resolved) << answered.json;
    return json::parse(answered.json);
  }
  // Returns 0 after recording a refusal, so no ordinal is read out of an error object.
  std::uint64_t start(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    EXPECT_TRUE(answered.resolved) << answered.json;
    if (!answered.resolved) return 0;
    return json::parse(answered.json)["ordinal"].get<std::uint64_t>();
  }
  // The text in more goes just before the closing brace, so it has to begin with a comma, as in
  // ,"key":1.
  std::uint64_t thread_chain(const std::string& more = "") {
    return start("run_start", R"({"threadId":"t1","kind":"vzk","root":"","mode":"chain","profile":"a","repo":")" +
                                  m_code.repo.string() + "\"" + more + "}");
  }
  // Task 1 is the one SetUp marks as realised by d1, which ties the chain to that development;
  // identifier is a governance task such as T1. As in thread_chain, more begins with a comma.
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
    // Both keys must be present, since operator[] on a const object does not check for a missing
    // one. A payload with code 0 and a null step gives {"code":0,"step":null}.
    return json{{"code", exit["code"]}, {"step", exit["step"]}}.dump();
  }
  std::vector<json> gh_calls() {
    std::vector<json> calls;
    // If gh was not called there is no log; the stream fails to open, the loop does not run and
    // the result is empty.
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
    // With the error_code overload a missing directory yields the end iterator, so no reports
    // means an empty list and not an exception.
    for (const auto& entry : fs::directory_iterator(gov_root() / "work-reports", error)) {
      states.push_back(json::parse(read_file(entry.path()))["state"].get<std::string>());
    }
    // Directory order is unspecified; sorting lets tests compare against a fixed list.
    std::sort(states.begin(), states.end());
    return states;
  }
  // The arguments of the runner's last run.
  json last_runner_args() {
    std::ifstream in(m_home.path() / "vzk.jsonl");
    json last;
    // Each line overwrites the previous one, so the last run wins; with no run the result stays
    // null.
    for (std::string line; std::getline(in, line);) last = json::parse(line)["argv"];
    return last;
  }
  // Looks for a followed directly by b, as an option and its value. Writing i + 1 < size() avoids
  // the unsigned underflow of size() - 1 on an empty list, and a null from last_runner_args has
  // size 0, so it gives false.
  static bool holds(const json& args, const std::string& a, const std::string& b) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == a && args[i + 1] == b) return true;
    }
    return false;
  }
  // The keys are file names without extension, in directory order, so tests with several reports
  // must not rely on their sequence.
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
    // A missing directory counts as no leases. An existing one that cannot be read counts as
    // leases left, because is_empty returns false on error.
    return fs::exists(app_home() / "work", error) && !fs::is_empty(app_home() / "work", error);
  }
  bool on_origin(const git::testing::RepoWithOrigin& fixture, const std::string& branch) {
    // git prints matching branches and nothing when there are none, so empty output means the
    // branch was not pushed.
    return !git_ok(fixture.origin, {"branch", "--list", branch}).empty();
  }

  git::testing::TempHome m_home;
  governance::testing::EngineStandIn m_engine;
  git::testing::RepoWithOrigin m_gov;
  git::testing::RepoWithOrigin m_code;
  lib::testing::HeadlessApp m_app;
};

}  // namespace mq::commands::chain_testing
