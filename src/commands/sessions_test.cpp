// Black-box tests of the agent session and delivery commands through the dispatcher, with the fake
// agent as every profile's program on real pseudo-terminals.
#include "commands/sessions_test_fixture.h"

#include <fstream>

#include "delivery/deliver.h"
#include "delivery/state.h"
#include "pty/neighbours.h"
#include "pty/registry.h"
#include "request_history/store.h"
#include "tasks/writers.h"
#include "threads/registry.h"

namespace mq::commands::testing {
namespace {

using namespace std::chrono_literals;

TEST_F(SessionCommands, StartAnswersTheSizeTheEnvironmentAndSessionExists) {
  // MQ_AGENT_ENV lists the variables the fake agent prints back on start, which lets the test see
  // the environment it was given.
  profile("fake", R"("env":{"MQ_AGENT_ENV":"MORVAQUENTIS_PROJECT,MORVAQUENTIS_TASKS,MORVAQUENTIS_TASK"})");
  thread(thread_id, "fake");
  EXPECT_EQ(call("session_start", R"({"threadId":")" + thread_id + R"("})"), R"(ok {"sessionId":null})");
  ASSERT_TRUE(wait_output("READY"));
  const std::string output = output_of("session_output");
  // Rows come first: with no size in the call, the terminal has 24 rows and 80 columns.
  EXPECT_NE(output.find("SIZE 24 80"), std::string::npos);
  EXPECT_NE(output.find("CWD " + worktree().string()), std::string::npos);
  // PROJECT is set but empty, while TASK below is not set at all; the agent's output keeps the two
  // apart. The terminal turns each line feed into CR LF, hence the \r\n.
  EXPECT_NE(output.find("ENV MORVAQUENTIS_PROJECT=\r\n"), std::string::npos);
  EXPECT_NE(output.find("ENV MORVAQUENTIS_TASKS=" + (home() / "ui-state" / "tasks" / (thread_id + ".jsonl")).string()),
            std::string::npos);
  EXPECT_NE(output.find("UNSET MORVAQUENTIS_TASK\r\n"), std::string::npos);

  EXPECT_EQ(call("session_start", R"({"threadId":")" + thread_id + R"(","size":{"cols":100,"rows":30}})"),
            R"(err {"data":{"0":")" + thread_id + R"("},"kind":"sessionExists","leftBehind":[],"message":"session ')" +
                thread_id + R"(' is already running"})");
  // Gives a second agent, if one had been launched by mistake, time to print its PID line before
  // the lines are counted.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(count_of(output_of("session_output"), "PID "), 1u);
}

TEST_F(SessionCommands, StartFailuresRecomputeTheWorkState) {
  EXPECT_EQ(call("session_start", R"({"threadId":"nope"})"),
            R"(err {"data":{"0":"nope"},"kind":"threadNotFound","leftBehind":[],"message":"thread 'nope' was not found"})");
  thread(thread_id, "missing");
  // The thread exists but its profile does not, so this start gets further than the one above and
  // counts as an attempt.
  EXPECT_TRUE(call("session_start", R"({"threadId":")" + thread_id + R"("})").starts_with(R"(err {"data":{"0":"missing"},"kind":"profileNotFound")"));
  // The attempt counts: a thread that was never started reads stopped once a launch failed.
  EXPECT_EQ(last_state(), "stopped");
}

TEST_F(SessionCommands, ResumeByRecordedId) {
  profile("fake", R"("resume":{"kind":"id","args":["--resume","{sessionId}"]},"sessionIdFile":".agent/sid")");
  thread(thread_id, "fake");
  stdfs::create_directories(worktree() / ".agent");
  // The line break at the end has to be trimmed: the answer, the agent's argument and the thread's
  // record all hold plain "abc".
  std::ofstream(worktree() / ".agent" / "sid") << "abc\n";
  EXPECT_EQ(call("session_start", R"({"threadId":")" + thread_id + R"("})"), R"(ok {"sessionId":"abc"})");
  ASSERT_TRUE(wait_output("READY"));
  EXPECT_NE(output_of("session_output").find(R"(ARGV ["--resume", "abc"])"), std::string::npos);
  EXPECT_EQ(m_app.app().get<threads::registry::ThreadRegistry>().get(thread_id)->session_id, "abc");
}

TEST_F(SessionCommands, AResumedLaunchThatFailsAtOnceIsRelaunchedFresh) {
  // The fake agent leaves with code 3 when it is given --resume, so the resumed launch fails and
  // only one without the added "--resume abc" stays up.
  profile("fake", R"("args":["--exit-if-arg","--resume","3"],"resume":{"kind":"id","args":["--resume","{sessionId}"]},"sessionIdFile":"sid")");
  thread(thread_id, "fake");
  std::ofstream(worktree() / "sid") << "abc";
  // The answer is given for the first attempt, so it still names the id that the relaunch then
  // drops.
  EXPECT_EQ(call("session_start", R"({"threadId":")" + thread_id + R"("})"), R"(ok {"sessionId":"abc"})");
  ASSERT_TRUE(wait_output("READY"));
  // Two PID lines mean two launches in one session's output. The first one's end raises neither of
  // the events checked below.
  EXPECT_EQ(count_of(output_of("session_output"), "PID "), 2u);
  EXPECT_NE(output_of("session_output").find(R"(ARGV ["--exit-if-arg", "--resume", "3"])"), std::string::npos);
  EXPECT_EQ(events_named("session_exit"), 0u);
  EXPECT_EQ(events_named("session_launch_failed"), 0u);
}

TEST_F(SessionCommands, AFreshLaunchThatFailsAtOnceIsALaunchFailure) {
  profile("fake", R"("args":["--exit-now","2"])");
  thread(thread_id, "fake");
  // The start itself succeeds, as the process did launch; its early end is told later by the
  // event, which takes the place of session_exit.
  EXPECT_EQ(call("session_start", R"({"threadId":")" + thread_id + R"("})"), R"(ok {"sessionId":null})");
  ASSERT_TRUE(wait_for([&] { return events_named("session_launch_failed") == 1; }));
  EXPECT_EQ(payload_of("session_launch_failed"), R"({"threadId":")" + thread_id + R"(","code":2})");
  EXPECT_EQ(events_named("session_exit"), 0u);
}

TEST_F(SessionCommands, TheUsersPromptIsRecordedAndItsFolderMarkedLaunched) {
  profile("fake");
  thread(thread_id, "fake");
  ASSERT_TRUE(call("session_start", R"({"threadId":")" + thread_id + R"("})").starts_with("ok"));
  ASSERT_TRUE(wait_output("READY"));
  EXPECT_EQ(call("session_write", R"({"threadId":")" + thread_id +
                                      R"(","data":"hola\r","prompt":{"text":"hola\r","via":"user"}})"),
            "ok null");
  ASSERT_TRUE(wait_output("hola"));
  const std::string history = call("request_history_load", R"({"threadId":")" + thread_id + R"("})");
  // The history keeps the text without its carriage return, while the event below carries it just
  // as it was sent.
  EXPECT_NE(history.find(R"("via":"user","text":"hola","v":1})"), std::string::npos) << history;
  const auto submitted = payload_of("session_prompt_submitted");
  EXPECT_TRUE(submitted.starts_with(R"({"threadId":")" + thread_id + R"(","text":"hola\r","via":"user","at":")"))
      << submitted;
  const auto launched = read_text(home() / "ui-state" / "launched.json");
  EXPECT_NE(launched.find(worktree().string()), std::string::npos) << launched;
  // The work state follows the write with a delay, so it is polled for.
  ASSERT_TRUE(wait_for([&] { return last_state() == "progress"; }));
  EXPECT_TRUE(m_app.app().get<threads::registry::ThreadRegistry>().get(thread_id).has_value());
}

TEST_F(SessionCommands, KillPutsTheThreadOnTheStopList) {
  profile("fake");
  thread(thread_id, "fake");
  // Nothing has been started yet, so the kill is refused although the thread exists.
  EXPECT_EQ(call("session_kill", R"({"threadId":")" + thread_id + R"("})"),
            R"(err {"data":{"0":")" + thread_id + R"("},"kind":"sessionNotFound","leftBehind":[],"message":"session ')" +
                thread_id + R"(' is not running"})");
  ASSERT_TRUE(call("session_start", R"({"threadId":")" + thread_id + R"("})").starts_with("ok"));
  ASSERT_TRUE(wait_output("READY"));
  EXPECT_EQ(call("session_resize", R"({"threadId":")" + thread_id + R"(","cols":90,"rows":20})"), "ok null");
  EXPECT_EQ(call("session_agents"), R"(ok {"absent":[]})");
  EXPECT_EQ(call("session_kill", R"({"threadId":")" + thread_id + R"("})"), "ok null");
  EXPECT_NE(read_text(home() / "ui-state" / "stopped.json").find(thread_id), std::string::npos);
  // The kill answers before the process is gone; the exit event is what shows that it has ended.
  ASSERT_TRUE(wait_for([&] { return events_named("session_exit") == 1; }));
  EXPECT_EQ(last_state(), "stopped");
  // A start takes it off the list again.
  ASSERT_TRUE(call("session_start", R"({"threadId":")" + thread_id + R"("})").starts_with("ok"));
  EXPECT_EQ(read_text(home() / "ui-state" / "stopped.json").find(thread_id), std::string::npos);
}

// The stop list is for threads: an id that names none (or cannot name a file) is answered as a
// thread without a session, and nothing is written down for it.
TEST_F(SessionCommands, KillWritesNothingDownForAnIdThatNamesNoThread) {
  struct Case {
    std::string_view name;
    std::string id;
  };
  const Case cases[] = {
      {"no such thread", "9d0e8c7b-6a5f-4e3d-8c2b-1a0f9e8d7c6b"},
      {"a leading dash", "-rf"},
      {"a line break", "a\nb"},
      {"a pathspec", ":("},
      {"a path", "../x"},
  };
  profile("fake");
  // A real thread is present, so the ids are refused for naming none and not because there are no
  // threads at all.
  thread(thread_id, "fake");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Id and message are escaped by the JSON library, so the line break in "a\nb" arrives as a
    // valid request and is compared in the same form.
    const std::string id = nlohmann::json(c.id).dump();
    const std::string message = nlohmann::json("session '" + c.id + "' is not running").dump();
    EXPECT_EQ(call("session_kill", R"({"threadId":)" + id + "}"),
              R"(err {"data":{"0":)" + id + R"(},"kind":"sessionNotFound","leftBehind":[],"message":)" + message + "}");
  }
  // Checked once after the loop: a single id written down in any of the cases would have created
  // the file.
  EXPECT_FALSE(stdfs::exists(home() / "ui-state" / "stopped.json"));
}

TEST_F(SessionCommands, RestartWithAnotherProfileTypesTheHandoff) {
  profile("first");
  // Only the second profile logs what it reads, so the log holds nothing the first agent was sent.
  profile("second", R"("env":{"MQ_AGENT_LOG":")" + (home() / "agent.log").string() + R"("})");
  thread(thread_id, "first");
  ASSERT_TRUE(call("session_start", R"({"threadId":")" + thread_id + R"("})").starts_with("ok"));
  ASSERT_TRUE(wait_output("READY"));
  // This prompt gives the thread a history, from which the handoff text is made.
  ASSERT_EQ(call("session_write", R"({"threadId":")" + thread_id +
                                      R"(","data":"arregla el login\r","prompt":{"text":"arregla el login\r","via":"user"}})"),
            "ok null");
  const auto handoff = request_history::RequestHistoryStore::handoff(thread_id);
  // Two checks in one: the call has to succeed, and the optional inside it must hold a text.
  ASSERT_TRUE(handoff && *handoff);

  EXPECT_EQ(call("session_restart", R"({"threadId":")" + thread_id + R"(","profileId":"second"})"),
            R"(ok {"sessionId":null})");
  // The handoff is sent as a bracketed paste, between ESC[200~ and ESC[201~, and escaped here
  // because the log stores its bytes in escaped form.
  const std::string paste = escaped("\x1b[200~" + **handoff + "\x1b[201~");
  std::string typed;
  ASSERT_TRUE(wait_for([&] {
    // Each poll reads the whole log again, so the text is rebuilt from nothing; the wait ends once
    // something has followed the paste.
    typed.clear();
    for (const auto& chunk : log_chunks(home() / "agent.log")) typed += chunk.second;
    return typed.size() > paste.size();
  })) << typed;
  const auto chunks = log_chunks(home() / "agent.log");
  // On a loaded machine the agent may still be starting when the paste comes: its terminal is then
  // not raw yet, echoes the paste (as "^[") and turns the CR into a line feed, and the read times
  // say nothing about the typing's pause. Only the bytes can be checked then.
  if (output_of("session_output").find("^[[200~") != std::string::npos) {
    EXPECT_TRUE(typed == paste + "\\x0d" || typed == paste + "\\x0a") << typed;
  } else {
    // The comparison of read times below needs a chunk before the last one.
    ASSERT_GE(chunks.size(), 2u);
    EXPECT_EQ(typed, paste + "\\x0d");
    // The Enter has to arrive as a chunk of its own after a pause, not at the tail of the paste.
    EXPECT_EQ(chunks.back().second, "\\x0d");
    EXPECT_GE(chunks.back().first - chunks[chunks.size() - 2].first, 200);  // read times lag the writes
  }
  // The record keeps the profile it named.
  EXPECT_EQ(m_app.app().get<threads::registry::ThreadRegistry>().get(thread_id)->agent_profile_id, "first");
  // Replacing the first agent is not reported as an exit of the thread's session.
  EXPECT_EQ(events_named("session_exit"), 0u);
}

TEST_F(SessionCommands, RestartHandsOverTheOldAgentsOwnTranscript) {
  // The old profile names where its agent keeps its conversations, under the user's home folder.
  const auto user_home = home() / "user";
  const char* saved_home = ::getenv("HOME");
  // Copied before setenv, which may invalidate the pointer; the pointer itself is later used only
  // to tell whether HOME was set.
  const std::string restore = saved_home ? saved_home : "";
  ::setenv("HOME", user_home.c_str(), 1);
  stdfs::create_directories(user_home / ".codex" / "sessions");
  // The first line ties the transcript to the thread through its working folder, the second holds
  // the user's message to look for.
  std::ofstream(user_home / ".codex" / "sessions" / "rollout-1.jsonl")
      << R"({"type":"session_meta","payload":{"cwd":")" << worktree().string() << "\"}}\n"
      << R"({"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"from the transcript"}]}})"
      << "\n";
  pty::neighbours() = pty::present_neighbours();
  profile("first", R"("transcript":{"format":"codex-rollout-jsonl","dir":"~/.codex/sessions"})");
  profile("second", R"("env":{"MQ_AGENT_LOG":")" + (home() / "agent.log").string() + R"("})");
  thread(thread_id, "first");

  // No session was started and no prompt written, so the text can only come from the transcript.
  // It also shows that a restart works without a live session.
  EXPECT_EQ(call("session_restart", R"({"threadId":")" + thread_id + R"(","profileId":"second"})"),
            R"(ok {"sessionId":null})");
  std::string typed;
  // The outcome is kept and checked only after HOME is restored, so a wait that times out cannot
  // leave later tests with the changed folder.
  const bool arrived = wait_for([&] {
    typed.clear();
    for (const auto& chunk : log_chunks(home() / "agent.log")) typed += chunk.second;
    return typed.find("user: from the transcript") != std::string::npos;
  });
  // If HOME was not set before, it is removed again, since an empty value is not the same as none.
  if (saved_home) ::setenv("HOME", restore.c_str(), 1); else ::unsetenv("HOME");
  EXPECT_TRUE(arrived) << typed;
  // The handoff was the new session's first real input: its folder now counts as launched.
  EXPECT_TRUE(wait_for([&] {
    return read_text(home() / "ui-state" / "launched.json").find(worktree().string()) != std::string::npos;
  })) << read_text(home() / "ui-state" / "launched.json");
}

}  // namespace
}  // namespace mq::commands::testing
