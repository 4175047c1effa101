// Black-box tests of the governance commands through the dispatcher, against the engine stand-in.
#include "git/test_home.h"
#include "git/test_repo.h"
#include "governance/testing/standin.h"
#include "lib/testing/headless_app.h"

#include <gtest/gtest.h>

#include <sys/time.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace mq::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using git::testing::git_ok;
using git::testing::TempDir;
using git::testing::write_file;
using governance::testing::EngineStandIn;
using governance::testing::write_state;

std::string answer(lib::testing::HeadlessApp& app, std::string_view name, std::string_view arguments = "{}") {
  auto answered = app.dispatch(name, arguments);
  return (answered.resolved ? "ok " : "err ") + answered.json;
}

TEST(EngineStatusCommand, AnswersWithAndWithoutEngine) {
  lib::testing::HeadlessApp app;
  {
    EngineStandIn absent(EngineStandIn::Presence::absent);
    EXPECT_EQ(answer(app, "engine_status"),
              R"(ok {"available":false,"version":null,"minimum":"0.3.0","testAvailable":false,"testMinimum":"0.14.0"})");
  }
  EngineStandIn engine;
  EXPECT_EQ(answer(app, "engine_status"),
            R"(ok {"available":true,"version":"0.25.0","minimum":"0.3.0","testAvailable":true,"testMinimum":"0.14.0"})");
}

// A null language and a missing one must count as the same request: two calls give equal answers
// but leave a single logged run, with no language on its command line.
TEST(SpecLevelsCommand, RunsTheEngineOnceForNoLanguage) {
  lib::testing::HeadlessApp app;
  EngineStandIn engine;
  const std::string levels =
      R"(ok {"projection":"spec-levels/1","lang":"en","requested":"","fallback":false,"levels":[)"
      R"({"id":"sketch","rank":1,"name":"Sketch","sections":["Purpose"],"briefing":"Say what it is for."},)"
      R"({"id":"full","rank":2,"name":"Full","sections":["Purpose","Interfaces","Edge cases"],"briefing":"Specify every interface."}],"problems":[]})";
  EXPECT_EQ(answer(app, "spec_levels", R"({"lang":null})"), levels);
  EXPECT_EQ(answer(app, "spec_levels", "{}"), levels);
  EXPECT_EQ(engine.calls_of("spec-levels"), std::vector<std::string>{"spec-levels --json"});
}

// A git repository as governance root, the stand-in on PATH and a headless app.
class GovernanceModelCommand : public ::testing::Test {
 protected:
  // The root is an initialised repository without commits or model files; a test that needs a
  // model writes it or scripts the engine's output.
  GovernanceModelCommand() {
    m_root = m_dir.path() / "gov";
    fs::create_directories(m_root);
    git_ok(m_root, {"init", "-q"});
  }
  // The path is pasted into the JSON without escaping, so it must hold no quotes or backslashes.
  std::string model() { return answer(m_app, "governance_model", R"({"root":")" + m_root.string() + R"("})"); }
  std::size_t model_runs() const { return m_engine.calls_of("model").size(); }

  TempDir m_dir;
  fs::path m_root;
  EngineStandIn m_engine;
  lib::testing::HeadlessApp m_app;
};

// The project is empty and the lists are left out on purpose. The expected answer below shows what
// the command fills in: empty strings for the project's keys and empty arrays for the lists.
constexpr std::string_view minimal = R"({"projection":1,"engine":"q","root":"/r","project":{}})";
constexpr std::string_view minimal_answer =
    R"(ok {"projection":1,"engine":"q","root":"/r","project":{"name":"","title":"","version":"","status":"","language":"","owner":""},"repositories":[],"domains":[],"features":[],"problems":[]})";

// The folder exists but is no git worktree, which is enough for rootMissing. The empty call log
// shows that not even a version query reached the engine.
TEST_F(GovernanceModelCommand, APlainFolderIsRefusedBeforeTheEngineRuns) {
  const auto plain = m_dir.path() / "plain";
  fs::create_directories(plain);
  EXPECT_EQ(answer(m_app, "governance_model", R"({"root":")" + plain.string() + R"("})"),
            R"(err {"data":{"path":")" + plain.string() + R"("},"kind":"rootMissing","leftBehind":[],"message":"the root )" +
                plain.string() +
                R"( is gone: it does not exist, it is empty, or it stopped being a git worktree.          The thread cannot be used; delete it and, if you need it, create it again."})");
  EXPECT_TRUE(m_engine.calls().empty());
}

TEST_F(GovernanceModelCommand, AnswersFromTheCacheUntilTheModelFilesChange) {
  // Exit 2 becomes an engineFailed error that carries the engine's stderr without its final
  // newline.
  m_engine.scenario("model", "exit", "2");
  m_engine.scenario("model", "stderr", "model files broken\n");
  EXPECT_EQ(model(),
            R"(err {"data":{"0":"`quillaret model` salió con 2: model files broken"},"kind":"engineFailed","leftBehind":[],"message":"the quillaret engine failed: `quillaret model` salió con 2: model files broken"})");
  m_engine.clear_scenario();
  m_engine.scenario("model", "stdout", std::string(minimal) + "\n");
  // Gives the root a model file whose time can be changed further down without touching its
  // content.
  write_file(m_root / "features" / "f.yaml", "f");
  EXPECT_EQ(model(), minimal_answer);  // the failure left nothing behind
  EXPECT_EQ(model_runs(), 2u);
  EXPECT_EQ(model(), minimal_answer);
  EXPECT_EQ(model_runs(), 2u);  // a hit

  fs::create_directories(m_root / "features" / "empty");
  EXPECT_EQ(model(), minimal_answer);
  EXPECT_EQ(model_runs(), 2u);  // an empty folder changes nothing

  // The pair holds the access and modification times, in seconds and microseconds. Size and
  // content stay the same, so the new time alone has to cause the third run.
  struct timeval later[2] = {{2000000000, 0}, {2000000000, 0}};
  ASSERT_EQ(::utimes((m_root / "features" / "f.yaml").c_str(), later), 0);
  EXPECT_EQ(model(), minimal_answer);
  EXPECT_EQ(model_runs(), 3u);  // touched: the engine runs again
}

// Nothing is scripted and no state is written, so the answer is null. A null must be remembered
// like a model: two requests cost one model run and one version query.
TEST_F(GovernanceModelCommand, ANotGovernedRootIsNullAndCached) {
  EXPECT_EQ(model(), "ok null");
  EXPECT_EQ(model(), "ok null");
  EXPECT_EQ(model_runs(), 1u);
  EXPECT_EQ(m_engine.calls_of("--version").size(), 1u);
}

TEST_F(GovernanceModelCommand, ModelFromTheStandInState) {
  // The state leaves out most keys. The answer must still carry the engine name with its version,
  // the real root path and defaults such as the task's empty domain.
  write_state(m_root, R"({"project":{"name":"p"},"features":[{"id":"F","status":"done","tasks":[{"id":"T","kind":"development"}]}]})");
  const auto got = model();
  EXPECT_TRUE(got.starts_with(R"(ok {"projection":1,"engine":"quillaret 0.25.0","root":")" + m_root.string() +
                              R"(","project":{"name":"p",)"))
      << got;
  EXPECT_NE(got.find(R"("tasks":[{"id":"T","domain":"",)"), std::string::npos) << got;
}

// While one model request is stuck in the engine, another command must still be answered by the
// same app.
TEST_F(GovernanceModelCommand, AHangingModelRunHoldsOnlyItsOwnWorker) {
  m_engine.scenario("model", "hang");
  // Takes effect once the run is released. Exit 3 ends in a null answer, unlike exit 2, which is
  // reported as engineFailed.
  m_engine.scenario("model", "exit", "3");
  auto hanging = std::async(std::launch::async, [&] { return model(); });
  // Waits up to 600 times 10 ms, about 6 seconds, for the run to appear in the log. Without this
  // the status request could be answered before the model run had begun and would prove nothing.
  for (int i = 0; i < 600 && model_runs() == 0; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(model_runs(), 1u);
  EXPECT_TRUE(answer(m_app, "engine_status").starts_with(R"(ok {"available":true)"));
  // A zero wait only polls: the timeout shows that the model request was still open after the
  // status answer came back.
  EXPECT_EQ(hanging.wait_for(0s), std::future_status::timeout);
  // The run must be released before get(), which blocks until the model request has answered.
  m_engine.release();
  EXPECT_EQ(hanging.get(), "ok null");
}

// Sets a file's times to a fixed moment, so that only the watcher can tell it changed.
void pin_time(const fs::path& file) {
  // Access and modification time get the same value. The ASSERT below needs a function returning
  // void, and on failure it leaves only this helper, not the calling test.
  struct timeval fixed[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(::utimes(file.c_str(), fixed), 0);
}

TEST_F(GovernanceModelCommand, TheWatcherForgetsAChangedModel) {
  write_state(m_root, R"({"project":{"name":"p"}})");
  pin_time(m_root / "model" / "state.json");
  ASSERT_TRUE(model().starts_with("ok {"));
  // The watch starts after the first read, so a model is already cached when the edit comes.
  EXPECT_EQ(answer(m_app, "git_watch", R"({"roots":[")" + m_root.string() + R"("]})"), "ok null");
  // A baseline taken here lets the final check ask for exactly one further run, whatever number
  // came before.
  const auto runs = model_runs();
  // Same size, same time: the fingerprint cannot see this edit, the watcher does.
  write_state(m_root, R"({"project":{"name":"q"}})");
  pin_time(m_root / "model" / "state.json");
  const std::string expected = R"({"root":")" + m_root.string() + R"("})";
  bool reported = false;
  // Polls for up to 100 times 100 ms, about 10 seconds, and stops at the first match. The payload
  // is compared as a whole, so an event for another root does not count.
  for (int tries = 0; tries < 100 && !reported; ++tries) {
    std::this_thread::sleep_for(100ms);
    for (const auto& event : m_app.shell().events()) {
      reported = reported || (event.event == "governance_changed" && event.payload.dump() == expected);
    }
  }
  ASSERT_TRUE(reported);
  ASSERT_TRUE(model().starts_with("ok {"));
  EXPECT_EQ(model_runs(), runs + 1);
}

// A thread of a development whose governance root is the watched repository: reading the model
// where all its pieces are done makes it done, and the window hears it.
TEST_F(GovernanceModelCommand, AllPiecesDoneMakesTheThreadDone) {
  // The temporary home must exist before the records are written, because they go into its
  // folders.
  git::testing::TempHome home;
  // The development needs both F and G, and its governance worktree is the fixture's root; that
  // path ties the model read below to thread t1.
  write_file(home.path() / "developments" / "d1.json",
             R"({"id":"d1","name":"D","pieces":["F","G"],"roots":[)"
             R"({"repo":"/gov","worktree":")" + m_root.string() + R"(","role":"governance","branch":"g"}]})");
  write_file(home.path() / "threads" / "t1.json",
             R"({"id":"t1","name":"T","roots":[],"agentProfileId":"p","developmentId":"d1",)"
             R"("createdAt":"2026-01-01T00:00:00Z"})");
  // The records were written straight to disk, so the app has to reload its catalog before it can
  // know the thread.
  ASSERT_TRUE(answer(m_app, "catalog_reload").starts_with("ok ")) << answer(m_app, "catalog_reload");
  const auto state_events = [&] {
    std::vector<std::string> seen;
    for (const auto& event : m_app.shell().events()) {
      if (event.event == "thread_state_changed") seen.push_back(event.payload.dump());
    }
    return seen;
  };
  // The record file holds the work state; the listed copy is not rewritten.
  const auto stored_state = [&] {
    // The file is read afresh on each call, and a record without a state key gives an empty
    // string, which is what the first check expects.
    std::ifstream file(home.path() / "threads" / "t1.json");
    return nlohmann::json::parse(file).value("state", "");
  };

  write_state(m_root, R"({"project":{"name":"p"},"features":[{"id":"F","status":"done"},{"id":"G","status":"open"}]})");
  ASSERT_TRUE(model().starts_with("ok {"));
  EXPECT_EQ(state_events(), std::vector<std::string>{});  // one piece open: nothing changes
  EXPECT_EQ(stored_state(), "");

  write_state(m_root, R"({"project":{"name":"p"},"features":[{"id":"F","status":"done"},{"id":"G","status":"done"}]})");
  ASSERT_TRUE(model().starts_with("ok {"));
  // The whole list is compared, so a second event for the same change would fail the test too.
  EXPECT_EQ(state_events(), std::vector<std::string>{R"({"threadId":"t1","state":"done"})"});
  EXPECT_EQ(stored_state(), "done");
}

}  // namespace
}  // namespace mq::commands
