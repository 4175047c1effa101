// The agent-session registry against fake agents, and the agent-session sink's window events.
#include "pty/registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <future>
#include <thread>

#include "lib/event_switch.h"
#include "lib/exit_cleanup.h"
#include "lib/testing/headless_app.h"
#include "pty/test_sink.h"
#include "util/process_groups.h"

namespace mq::pty::registry {
namespace {

using namespace std::chrono_literals;
using testing::Recorder;

// Runs the registry against real child processes of a fake agent, whose arguments make it deaf to
// hang-ups, silent or unwilling to read. Each session reports to a recorder, and the tests wait
// for its text or exit before acting, so that they do not race the child's start. Time limits then
// show what blocks and what does not. The last test needs no child: it calls the sink directly and
// reads the events that a headless app has collected.
std::unique_ptr<session::PtySession> start(std::string id, Recorder& recorder, std::vector<std::string> args = {}) {
  auto session = session::PtySession::spawn_program(
      session::SpawnRequest{.id = std::move(id), .program = testing::fake_agent(), .args = std::move(args), .sink = recorder.sink()});
  EXPECT_TRUE(session.has_value());
  return session ? std::move(*session) : nullptr;
}

// Signal 0 sends nothing and only checks that the process can be signalled. A dead process that
// nobody has reaped yet still counts as alive.
bool alive(pid_t pid) { return ::kill(pid, 0) == 0; }

// Expects the label, one space and the number: in "GRANDCHILD 4711" the label is 10 characters
// long, so parsing starts at offset 11 and gives 4711. Without the label the result is -1, which
// the caller rejects.
pid_t printed_pid(const std::string& text, const std::string& label) {
  const auto at = text.find(label + " ");
  return at == std::string::npos ? -1 : std::stoi(text.substr(at + label.size() + 1));
}

TEST(SessionRegistry, DuplicateInsertClosesTheNewcomer) {
  SessionRegistry registry;
  Recorder first, second;
  ASSERT_TRUE(registry.insert(start("t1", first)).has_value());
  auto duplicate = registry.insert(start("t1", second));
  ASSERT_FALSE(duplicate);
  EXPECT_EQ(duplicate.error().to_string(), "session 't1' is already running");
  // The refused session was destroyed inside insert, and its exit shows that its child was really
  // ended. The write that follows proves that the first session was left running.
  EXPECT_TRUE(second.wait_exit());
  ASSERT_TRUE(first.wait_text("READY"));
  auto written = registry.with_session("t1", [](session::PtySession& s) { return s.write("ping\r"); });
  ASSERT_TRUE(written.has_value());
  EXPECT_TRUE(first.wait_text("ping"));
  EXPECT_EQ(registry.with_session("t9", [](session::PtySession&) -> std::expected<void, CoreError> { return {}; })
                .error()
                .kind(),
            "sessionNotFound");
  // An operation without a result answers only whether the session is there.
  EXPECT_TRUE(registry.with_session("t1", [](auto&&...) {}).has_value());
  // A plain result comes back wrapped in an expected, whereas the expected returned by the write
  // above is passed on as it is.
  EXPECT_EQ(registry.with_session("t1", [](session::PtySession& s) { return s.id(); }).value(), "t1");
  EXPECT_EQ(registry.live(), 1u);
  EXPECT_TRUE(registry.remove("t1").has_value());
  EXPECT_EQ(registry.remove("t1").error().kind(), "sessionNotFound");
}

TEST(SessionRegistry, ThreadIdsAreSorted) {
  SessionRegistry registry;
  Recorder recorder;
  for (const char* id : {"b", "a", "c"}) ASSERT_TRUE(registry.insert(start(id, recorder, {"--quiet"})).has_value());
  EXPECT_EQ(registry.thread_ids(), (std::vector<std::string>{"a", "b", "c"}));
  // The recorder is declared after the registry and so destroyed before it. Ending the sessions
  // here lets them finish while their recorder still exists.
  registry.shutdown_all();
  EXPECT_EQ(registry.live(), 0u);
}

TEST(SessionRegistry, RemoveAndWait) {
  SessionRegistry registry;
  Recorder ended, stubborn;
  // This child has already ended, yet its session is still in the map, so the removal succeeds and
  // reports true.
  ASSERT_TRUE(registry.insert(start("done", ended, {"--exit-now", "0"})).has_value());
  ASSERT_TRUE(ended.wait_exit());
  auto at_once = registry.remove_and_wait("done");
  ASSERT_TRUE(at_once.has_value());
  EXPECT_TRUE(*at_once);

  ASSERT_TRUE(registry.insert(start("hup", stubborn, {"--ignore-hup"})).has_value());
  ASSERT_TRUE(stubborn.wait_text("READY"));
  const auto started = std::chrono::steady_clock::now();
  auto late = registry.remove_and_wait("hup");
  ASSERT_TRUE(late.has_value());
  // The child ignores the hang-up, so the default limit of 2 s runs out and the answer is false.
  // The session has left the registry all the same.
  EXPECT_FALSE(*late);
  // Allows 100 ms less than the full 2 s limit.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
  EXPECT_EQ(registry.live(), 0u);
}

TEST(SessionRegistry, AStuckWriteHoldsUpNoOtherSession) {
  SessionRegistry registry;
  Recorder deaf, other;
  ASSERT_TRUE(registry.insert(start("deaf", deaf, {"--no-read"})).has_value());
  ASSERT_TRUE(registry.insert(start("other", other)).has_value());
  ASSERT_TRUE(deaf.wait_text("NOT-READING"));
  ASSERT_TRUE(other.wait_text("READY"));
  // Runs on its own thread because the write blocks: 1 << 20 is 1,048,576 bytes, sent to an agent
  // that reads none of them.
  auto paste = std::async(std::launch::async, [&] {
    return registry.with_session("deaf", [](session::PtySession& s) { return s.write(std::string(1 << 20, 'p')); });
  });
  // Gives the write time to start and get stuck before the other session is used.
  std::this_thread::sleep_for(200ms);
  const auto started = std::chrono::steady_clock::now();
  auto resized = registry.with_session("other", [](session::PtySession& s) { return s.resize(100, 30); });
  EXPECT_TRUE(resized.has_value());
  // The stuck write lasts about 2 s, so a resize that had to wait for it would go far over 100 ms.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 100ms);
  auto pasted = paste.get();
  ASSERT_FALSE(pasted);
  EXPECT_EQ(pasted.error().to_string(), "io error: the terminal did not take the input within 2 s");
  registry.shutdown_all();
}

TEST(ExitCleanup, EndsEveryChildAndWhatItLeftBehind) {
  lib::testing::HeadlessApp headless;
  Recorder recorder;
  auto& registry = headless.app().get<SessionRegistry>();
  ASSERT_TRUE(registry.insert(start("t1", recorder, {"--grandchild", "--ignore-hup"})).has_value());
  ASSERT_TRUE(recorder.wait_text("READY"));
  const pid_t grandchild = printed_pid(recorder.text(), "GRANDCHILD");
  ASSERT_GT(grandchild, 0);
  const auto started = std::chrono::steady_clock::now();
  // Called twice on purpose, as the cleanup must be repeatable. The time limit below covers both
  // calls together.
  lib::exit_cleanup(headless.app());
  lib::exit_cleanup(headless.app());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms);
  bool gone = false;
  for (int i = 0; i < 100 && !gone; ++i) {
    // Either sign is enough, since an unreaped grandchild would still answer signal 0. The loop
    // polls up to 100 times at 20 ms, about 2 s.
    gone = !alive(grandchild) || util::process_groups::live() == 0;
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(gone);
}

TEST(AgentSessionSink, EmitsOutputAndExit) {
  // The sink does its work only while events are switched on. The switch takes no app, so it is
  // turned off again below, which also serves the last check.
  lib::events::turn_on();
  lib::testing::HeadlessApp headless;
  auto sink = agent_session_sink(headless.app());
  sink(session::Output{.id = "t1", .text = "hello"});
  sink(session::Exit{.id = "t1", .code = std::nullopt});
  sink(session::LaunchFailed{.id = "t1", .code = 2});
  const auto events = headless.shell().events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].event, "session_output");
  EXPECT_EQ(events[0].payload["threadId"], "t1");
  EXPECT_EQ(events[0].payload["data"], "hello");
  EXPECT_GT(events[0].payload["sentAt"].get<std::int64_t>(), 0);
  EXPECT_EQ(events[1].event, "session_exit");
  // Comparing the dumped text also fixes the key order, and shows that a missing code is sent as
  // null instead of being left out.
  EXPECT_EQ(events[1].payload.dump(), R"({"threadId":"t1","code":null})");
  EXPECT_EQ(events[2].event, "session_launch_failed");
  EXPECT_EQ(events[2].payload.dump(), R"({"threadId":"t1","code":2})");

  lib::events::turn_off();
  sink(session::Output{.id = "t1", .text = "late"});
  // The count stays at 3: output that arrives after the switch is off is dropped, not queued.
  EXPECT_EQ(headless.shell().events().size(), 3u);
}

}  // namespace
}  // namespace mq::pty::registry
