// Black-box tests of the run commands through the dispatcher: real git, a recording shell, the
// chain-runner and engine stand-ins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "git/test_repo.h"
#include "lib/event_switch.h"
#include "lib/testing/headless_app.h"
#include "runs/registry.h"
#include "runs/testing/run_events.h"
#include "runs/testing/vzk_standin.h"
#include "threads/model.h"
#include "threads/registry.h"

namespace mq::commands {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using git::testing::git_ok;
using git::testing::write_file;

// Points the homes at the fixture before the application's registries load from them.
struct HomeAt {
  // The old value is copied, since setenv may invalidate the pointer getenv gave; a null pointer
  // has to be caught first, as a std::string cannot be built from one.
  explicit HomeAt(const stdfs::path& home) {
    if (const char* old = std::getenv("QUILLARET_HOME")) m_old = old;
    ::setenv("QUILLARET_HOME", home.c_str(), 1);
  }
  ~HomeAt() { ::setenv("QUILLARET_HOME", m_old.c_str(), 1); }
  std::string m_old;
};

// Runs a headless application on a temporary home with one thread, t1. Its first root is a linked
// worktree and its second, the governance root, is the repository's main working tree. Tests send
// commands as JSON and read results from the answers and from the events the shell recorded.
class RunCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    m_old_path = std::getenv("PATH");
    ::setenv("PATH", (std::string(MQ_SOURCE_DIR) + "/tests/standins:" + m_old_path).c_str(), 1);
    lib::events::turn_on();
    git_ok(m_fixture.repo, {"worktree", "add", tree().string(), "-b", "t1"});
    // The two spaces in the name are deliberate: the subject file written for a run must hold just
    // one.
    threads::model::Thread thread{.id = "t1", .name = "Login  form", .description = "make it work"};
    thread.roots = {threads::model::Root{.repo = m_fixture.repo.string(), .worktree = tree().string()},
                    threads::model::Root{.repo = m_fixture.repo.string(), .worktree = m_fixture.repo.string(),
                                         .role = threads::model::Role::governance}};
    thread.created_at = "2025-01-01T00:00:00Z";
    write_file(home() / "threads" / "t1.json", threads::model::to_json(thread).dump());
    // The application was built before this file existed, so the registry has to be told to read
    // the folder again.
    ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(home() / "threads"));
  }
  // Ends the runs first, while PATH and the temporary folder still stand; the folder goes away
  // only with the fixture's members.
  void TearDown() override {
    m_app.app().get<runs::registry::RunRegistry>().shutdown_all();
    lib::events::turn_off();
    ::setenv("PATH", m_old_path.c_str(), 1);
  }
  stdfs::path home() const { return m_fixture.dir.path() / "home"; }
  stdfs::path tree() const { return m_fixture.dir.path() / ".worktrees" / "repo" / "t1"; }
  // Puts "ok " or "err " before the JSON, so one comparison covers both outcome and content. Tests
  // that parse an answer cut the first three characters off.
  std::string call(std::string_view name, const std::string& arguments = "{}") {
    const auto answered = m_app.dispatch(name, arguments);
    return (answered.resolved ? "ok " : "err ") + answered.json;
  }
  // Gives "ok" for a success, so a call that should have been refused shows up as a plain
  // mismatch.
  std::string kind_of(std::string_view name, const std::string& arguments) {
    const auto answered = m_app.dispatch(name, arguments);
    if (answered.resolved) return "ok";
    return nlohmann::json::parse(answered.json)["kind"].get<std::string>();
  }
  std::vector<nlohmann::ordered_json> events(std::string_view name, std::uint64_t ordinal) {
    return runs::testing::run_events(m_app.shell(), name, ordinal);
  }
  std::string output(std::uint64_t ordinal) { return runs::testing::run_output(m_app.shell(), ordinal); }
  std::optional<nlohmann::ordered_json> wait_exit(std::uint64_t ordinal) {
    return runs::testing::wait_run_exit(m_app.shell(), ordinal);
  }
  bool wait_output(std::uint64_t ordinal, std::string_view needle) {
    return runs::testing::wait_run_output(m_app.shell(), ordinal, needle);
  }
  // ASSERT macros need a function returning void, so a refused start is noted with EXPECT and
  // answered as 0.
  std::uint64_t start(const std::string& arguments) {
    const auto answered = m_app.dispatch("run_start", arguments);
    EXPECT_TRUE(answered.resolved) << answered.json;
    if (!answered.resolved) return 0;
    return nlohmann::json::parse(answered.json)["ordinal"].get<std::uint64_t>();
  }
  // Saves an entry holding just this one kind. As a save replaces the repository's whole entry,
  // declaring "run" after "build" takes the build command away again.
  void declare(const std::string& kind, const std::string& script) {
    const auto entry = nlohmann::json{{"repo", m_fixture.repo.string()}, {kind, {{"command", "sh"}, {"args", {"-c", script}}}}};
    ASSERT_EQ(call("commands_save", nlohmann::json{{"entry", entry}}.dump()).substr(0, 2), "ok");
  }
  void use_runner(const std::string& variables) {
    const auto exe = runs::testing::vzk_wrapper(m_fixture.dir.path(), variables);
    write_file(home() / "ui-state" / "preferences.json", nlohmann::json{{"kestruneExe", exe.string()}}.dump());
  }
  // The text in more is pasted in before the closing brace and so has to start with a comma:
  // args("vzk", "", R"(,"profile":"a")") gives
  // {"threadId":"t1","kind":"vzk","root":"","profile":"a"}. Nothing is escaped, so root must not
  // need it.
  std::string args(const std::string& kind, const std::string& root, const std::string& more = "") {
    return R"({"threadId":"t1","kind":")" + kind + R"(","root":")" + root + "\"" + more + "}";
  }

  // The order of these members matters. The fixture makes the folder, m_home_at points the home
  // variable into it, and only then is m_app built, whose registries load from that home.
  // Destruction runs the other way, so the application goes before its folder.
  git::testing::RepoWithOrigin m_fixture;
  HomeAt m_home_at{m_fixture.dir.path() / "home"};
  std::string m_old_path;
  lib::testing::HeadlessApp m_app;
};

TEST_F(RunCommands, ABuildStreamsAndEndsAndOnlyOneBuildIsLive) {
  EXPECT_EQ(kind_of("run_start", args("build", tree().string())), "commandUndeclared");
  // No build is declared here either, yet the missing folder is what gets reported: the root is
  // checked before the command.
  EXPECT_EQ(kind_of("run_start", args("build", m_fixture.repo.string() + "/x")), "rootMissing");
  // The script blocks in read, so the build stays live until it is killed.
  declare("build", "echo building; read line; echo got $line");
  const auto first = start(args("build", tree().string()));
  ASSERT_TRUE(wait_output(first, "building"));
  EXPECT_EQ(kind_of("run_start", args("build", tree().string())), "runAlreadyLive");
  declare("run", "echo running");
  // Being live is counted per kind, so a run may start beside the build. The live build also
  // outlasts the loss of its saved command.
  const auto beside = start(args("run", tree().string()));
  ASSERT_TRUE(wait_exit(beside));
  const auto listed = nlohmann::json::parse(call("runs_list", R"({"threadId":"t1"})").substr(3));
  ASSERT_EQ(listed.size(), 2U);
  // A live run has no exitCode key at all, while an ended one carries its code.
  EXPECT_FALSE(listed[0].contains("exitCode"));
  EXPECT_EQ(listed[1]["exitCode"], 0);
  auto shown = events("run_output", first).front();
  // How output is cut into chunks depends on timing, so the data is blanked and only the other
  // fields and their order are compared.
  shown["data"] = "";
  EXPECT_EQ(shown.dump(), nlohmann::ordered_json({{"ordinal", first}, {"threadId", "t1"}, {"kind", "build"}, {"data", ""}}).dump());
  // A kill ends it without a code.
  EXPECT_EQ(call("run_kill", R"({"threadId":"t1","kind":"build"})"), "ok null");
  const auto exit = wait_exit(first);
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->dump(), nlohmann::ordered_json({{"ordinal", first}, {"threadId", "t1"}, {"kind", "build"}, {"code", nullptr}}).dump());
  EXPECT_EQ(nlohmann::json::parse(call("runs_list").substr(3))[0]["exitCode"], nullptr);
  EXPECT_EQ(call("run_kill", R"({"threadId":"t1","kind":"build"})"), "ok null");
}

TEST_F(RunCommands, TheEnginesTestRunsInTheGovernanceRoot) {
  // The root is left empty: for this kind the folder comes from the thread's governance root, as
  // the last line checks.
  const auto ordinal = start(args("test", ""));
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  EXPECT_EQ((*exit)["code"], 0);
  EXPECT_NE(output(ordinal).find("specification tests passed"), std::string::npos);
  EXPECT_EQ(nlohmann::json::parse(call("runs_list").substr(3))[0]["root"], m_fixture.repo.string());
}

TEST_F(RunCommands, AChainRunnerRunIsAskedToStopAndNotedAcrossARestart) {
  use_runner("MQ_VZK_WAIT=1");
  EXPECT_EQ(kind_of("run_start", args("vzk", "")), "profileNotChosen");
  EXPECT_EQ(kind_of("run_start", args("vzk", "", R"(,"mode":"chain","profile":"a")")), "chainWorktreeUnavailable");
  // "ignored" names no folder and the start still succeeds, so this kind does not take its root
  // from the caller.
  const auto ordinal = start(args("vzk", "ignored", R"(,"profile":"a","size":{"cols":100,"rows":30})"));
  ASSERT_TRUE(wait_output(ordinal, "started"));
  // The character split across two writes arrives whole.
  EXPECT_NE(output(ordinal).find("kestrune duo € started"), std::string::npos);
  for (const auto& payload : events("run_output", ordinal)) {
    // These bytes are U+FFFD in UTF-8. One would appear if the three bytes of the euro sign were
    // decoded separately on either side of a write.
    EXPECT_EQ(payload["data"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos);
  }
  EXPECT_EQ(git::testing::read_file(home() / "ui-state" / "vzk" / "t1.md"), "Login form\n\nmake it work");
  // SetUp made branch t1 only in the local repository; finding it in the origin shows that the
  // start pushed it.
  EXPECT_FALSE(git_ok(m_fixture.origin, {"branch", "--list", "t1"}).empty());
  EXPECT_EQ(kind_of("worktree_reset", R"({"threadId":"t1"})"), "worktreeResetLive");
  EXPECT_EQ(call("run_interrupt", R"({"threadId":"t1","kind":"vzk"})"), "ok null");
  const auto exit = wait_exit(ordinal);
  ASSERT_TRUE(exit);
  // An interrupt leaves the runner to end by itself, so there is a real code here, where a kill
  // gives null.
  EXPECT_EQ((*exit)["code"], 12);
  EXPECT_EQ(call("vzk_run_exists", R"({"threadId":"t1"})"), "ok true");
  EXPECT_EQ(call("vzk_last_run", R"({"threadId":"t1"})"), R"(ok {"resumable":true,"recordedProfile":"a"})");
  const auto state = nlohmann::json::parse(call("vzk_state", nlohmann::json{{"ordinal", ordinal}}.dump()).substr(3));
  EXPECT_TRUE(state["hasDossier"]);
  EXPECT_EQ(state["phases"].size(), 3U);
  EXPECT_EQ(kind_of("vzk_state", R"({"ordinal":999})"), "unknownRun");

  // The file remembers it; a restarted registry lists it as ended with its code.
  auto restarted = runs::registry::RunRegistry::load();
  const auto remembered = restarted->list().value();
  ASSERT_EQ(remembered.size(), 1U);
  EXPECT_EQ(remembered[0].exit, runs::registry::Exit::with(12));
}

TEST_F(RunCommands, AnApprovedPreviousRunHasToBeAskedForAgain) {
  use_runner("MQ_VZK_EXIT=0");
  const auto first = start(args("vzk", "", R"(,"profile":"a")"));
  ASSERT_TRUE(wait_exit(first));
  EXPECT_EQ(call("vzk_last_run", R"({"threadId":"t1"})"), R"(ok {"resumable":false,"outcome":"APPROVED","iterations":1})");
  EXPECT_EQ(kind_of("run_start", args("vzk", "", R"(,"profile":"a")")), "vzkPreviousRunApproved");
  // The refused start left no entry behind: only the first run is listed.
  EXPECT_EQ(nlohmann::json::parse(call("runs_list").substr(3)).size(), 1U);
  const auto again = start(args("vzk", "", R"(,"profile":"a","rerunApproved":true)"));
  ASSERT_TRUE(wait_exit(again));
  // A resume needs no profile and writes no subject.
  const auto resumed = start(args("vzk", "", R"(,"mode":"resume")"));
  ASSERT_TRUE(wait_output(resumed, "kestrune resume"));
}

TEST_F(RunCommands, ProfilesThroughTheDispatcher) {
  EXPECT_EQ(kind_of("vzk_profiles", "{}"), "vzkExeUndeclared");
  use_runner("MQ_VZK_MODE=");
  const auto answered = call("vzk_profiles");
  // Only the beginning is pinned, since rfind with position 0 matches just there. Profile b comes
  // first although a is the default, so the list does not put the default first.
  EXPECT_EQ(answered.rfind(R"(ok {"default":"a","path":"/opt/vzk/profiles","profiles":[{"id":"b",)", 0), 0U) << answered;
  EXPECT_EQ(call("vzk_profile_check", R"({"profile":"a"})"), "ok null");
}

TEST_F(RunCommands, WorktreeResetRefusesBeforeTouchingAnything) {
  write_file(tree() / "scratch.txt", "x");
  // A leftover run record is planted as well, so that the reset has to clear it along with the
  // scratch file.
  write_file(tree() / ".vzk" / "runs" / "r" / "state.json", "{}");
  ASSERT_EQ(call("worktree_reset", R"({"threadId":"t1"})"), "ok null");
  EXPECT_FALSE(stdfs::exists(tree() / "scratch.txt"));
  EXPECT_EQ(call("vzk_run_exists", R"({"threadId":"t1"})"), "ok false");
  // A thread whose governed root is a repository's main working tree.
  threads::model::Thread main_tree{.id = "t2", .name = "m"};
  main_tree.roots = {threads::model::Root{.repo = m_fixture.repo.string(), .worktree = m_fixture.repo.string()}};
  main_tree.created_at = "2025-01-01T00:00:01Z";
  write_file(home() / "threads" / "t2.json", threads::model::to_json(main_tree).dump());
  ASSERT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().reload(home() / "threads"));
  // An untracked file is what a reset would delete, so its survival shows that the refusal came
  // first.
  write_file(m_fixture.repo / "keep.txt", "mine");
  EXPECT_EQ(kind_of("worktree_reset", R"({"threadId":"t2"})"), "worktreeNotManaged");
  EXPECT_TRUE(stdfs::exists(m_fixture.repo / "keep.txt"));
  EXPECT_EQ(kind_of("worktree_reset", R"({"threadId":"nobody"})"), "threadNotFound");
}

}  // namespace
}  // namespace mq::commands
