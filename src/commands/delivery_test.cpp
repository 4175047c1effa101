// Task commands and the delivery of pending tasks into a live agent session through the dispatcher
// and the real tasks watcher, with the fake agent on real pseudo-terminals.
#include "commands/sessions_test_fixture.h"

#include <sys/stat.h>

#include <thread>

#include "delivery/deliver.h"
#include "delivery/state.h"
#include "delivery/watch.h"
#include "tasks/store.h"
#include "tasks/writers.h"
#include "threads/registry.h"

namespace mq::commands::testing {
namespace {

using namespace std::chrono_literals;

// Checks that tasks an agent adds to its thread's register are typed back into its live session,
// and that the task commands validate and store correctly. A test enables delivery, makes the
// thread listen and starts the fake agent, then adds tasks and triggers delivery either through
// the watcher or by calling deliver_pending itself. Results are read from the shell's events, the
// terminal output, the agent's own input log and the request history. Tests that call
// deliver_pending do not start the watcher, so their calls are the triggers being measured.
class Delivery : public SessionCommands {
 protected:
  void start_listening_session() {
    // MQ_AGENT_LOG gives the agent a file for what it receives, which log_chunks reads back with a
    // time for each chunk.
    profile("fake", R"("env":{"MQ_AGENT_LOG":")" + (home() / "agent.log").string() + R"("})");
    thread(thread_id, "fake");
    // The switch and the thread's listening flag are set before the session starts, and the exact
    // answers pin the starting state: no threads at first, then one with a count of 0 and not
    // halted.
    ASSERT_EQ(call("delivery_enable", R"({"enabled":true})"), R"(ok {"enabled":true,"threads":[]})");
    ASSERT_EQ(call("delivery_listen", R"({"threadId":")" + thread_id + R"(","listening":true})"),
              R"(ok {"enabled":true,"threads":[{"threadId":")" + thread_id +
                  R"(","listening":true,"consecutive":0,"halted":false}]})");
    ASSERT_TRUE(call("session_start", R"({"threadId":")" + thread_id + R"("})").starts_with("ok"));
    // Nothing is typed until the agent prints READY. A failed ASSERT in this helper ends the
    // helper and marks the test failed, but does not return from the calling test.
    ASSERT_TRUE(wait_output("READY"));
  }
  // Writes straight to the register as the agent. Going through thread_task_add would mark the
  // tasks as the user's own, and those are not delivered. agent_tasks(2) adds "tarea 1" and "tarea
  // 2".
  void agent_tasks(int count) {
    const auto path = tasks::path_for(thread_id);
    for (int i = 1; i <= count; ++i) {
      const std::string text = "tarea " + std::to_string(i);
      ASSERT_TRUE(tasks::write_add(*path, {.text = text, .by = tasks::Author::agent}).has_value());
    }
  }
  static std::string typed(std::string_view text) { return "Implementa esta tarea del registro del hilo: «" + std::string(text) + "»"; }
};

// Follows the full circle: input to the agent, a task line in the register, the watcher, and the
// prompt typed into the same terminal. The doubled spaces in the input come back as single ones in
// the delivered text.
TEST_F(Delivery, AnAgentsTaskIsTypedBackIntoItsSession) {
  tasks::watch_tasks(m_app.app());
  start_listening_session();
  ASSERT_EQ(call("session_write", R"({"threadId":")" + thread_id + R"(","data":"add-task fix   the build\r"})"), "ok null");
  ASSERT_TRUE(wait_for([&] { return events_named("session_delivered") == 1; }, 5s));
  EXPECT_TRUE(payload_of("session_delivered").starts_with(R"({"threadId":")" + thread_id + R"(","text":")" + typed("fix the build") + R"(","at":")"));
  EXPECT_EQ(payload_of("delivery_changed"), R"({"threadId":")" + thread_id + R"("})");
  // A lower bound, because the number of change notices depends on how the watcher sees the
  // writes.
  EXPECT_GE(events_named("thread_tasks_changed"), 1u);

  // The agent's log shows how the input was split: the prompt must arrive as one chunk, and the
  // carriage return that submits it as the next chunk, at least 200 later by the log's clock.
  const auto chunks = log_chunks(home() / "agent.log");
  const std::string line = escaped(typed("fix the build"));
  std::size_t at = 0;
  while (at < chunks.size() && chunks[at].second != line) ++at;
  // Covers two failures at once: if the line was not found, at equals the size, and if it was the
  // last chunk, there is no carriage return after it.
  ASSERT_LT(at + 1, chunks.size());
  EXPECT_EQ(chunks[at + 1].second, "\\x0d");
  // Read times lag the writes by the agent's scheduling, so the pause shows a little shorter here.
  EXPECT_GE(chunks[at + 1].first - chunks[at].first, 200);
  const std::string history = call("request_history_load", R"({"threadId":")" + thread_id + R"("})");
  EXPECT_NE(history.find(R"("via":"automatic","text":")" + typed("fix the build") + "\""), std::string::npos) << history;
}

// Seven tasks meet a limit of five consecutive deliveries. Tasks 1 to 5 go out and the thread
// halts; a user command then clears the halt and tasks 6 and 7 follow, making seven events in all.
TEST_F(Delivery, FiveInARowHaltUntilTheUserActs) {
  tasks::watch_tasks(m_app.app());
  start_listening_session();
  agent_tasks(7);
  ASSERT_TRUE(wait_for([&] { return events_named("session_delivered") == 5; }, 8s));
  EXPECT_EQ(call("delivery_state_load"), R"(ok {"enabled":true,"threads":[{"threadId":")" + thread_id +
                                             R"(","listening":true,"consecutive":5,"halted":true}]})");
  // Gives the running watcher time to make a sixth delivery if the halt did not hold; checking at
  // once would prove nothing.
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(events_named("session_delivered"), 5u);
  // Task 1 was already delivered, so marking it done matters here as a user action and not for the
  // task itself.
  EXPECT_TRUE(call("thread_task_done", R"({"threadId":")" + thread_id + R"(","taskId":1,"done":true})").starts_with("ok"));
  ASSERT_TRUE(wait_for([&] { return events_named("session_delivered") == 7; }, 8s));
  EXPECT_EQ(count_of(output_of("session_output"), typed("tarea 7")), 1u);
}

// Both threads may find the same tasks pending, so choosing, typing and recording must not
// interleave. Two events for two tasks means neither call repeated the other's work.
TEST_F(Delivery, TwoTriggersAtOnceTypeEachTaskOnce) {
  start_listening_session();
  agent_tasks(2);
  std::thread first([&] { tasks::delivery::deliver_pending(m_app.app(), thread_id); });
  std::thread second([&] { tasks::delivery::deliver_pending(m_app.app(), thread_id); });
  first.join();
  second.join();
  EXPECT_EQ(events_named("session_delivered"), 2u);
  // The events are complete once the calls return, but the terminal's output arrives later.
  // Waiting for the second task is enough, as the first is typed before it.
  ASSERT_TRUE(wait_output(typed("tarea 2")));
  EXPECT_EQ(count_of(output_of("session_output"), typed("tarea 1")), 1u);
  EXPECT_EQ(count_of(output_of("session_output"), typed("tarea 2")), 1u);
}

TEST_F(Delivery, NothingForAThreadBeingDeleted) {
  start_listening_session();
  agent_tasks(1);
  auto& registry = m_app.app().get<threads::registry::ThreadRegistry>();
  // A held delete reservation must keep deliver_pending from typing anything, although the session
  // is live, the thread listens and a task is pending.
  ASSERT_TRUE(registry.reserve_delete(thread_id).has_value());
  tasks::delivery::deliver_pending(m_app.app(), thread_id);
  registry.release_delete(thread_id);
  EXPECT_EQ(events_named("session_delivered"), 0u);
  EXPECT_EQ(output_of("session_output").find("Implementa"), std::string::npos);
}

TEST_F(Delivery, ATaskWhoseRecordCannotBeSavedIsNotReportedDelivered) {
  start_listening_session();
  agent_tasks(2);
  // A directory in the place of delivery.json makes saving the record fail. The file has to go
  // first, as a directory cannot be created over it.
  stdfs::remove(home() / "ui-state" / "delivery.json");
  stdfs::create_directories(home() / "ui-state" / "delivery.json");
  tasks::delivery::deliver_pending(m_app.app(), thread_id);
  ASSERT_TRUE(wait_output(typed("tarea 1")));
  // The first task went out; the loop stopped there, with nothing recorded or announced.
  EXPECT_EQ(output_of("session_output").find(typed("tarea 2")), std::string::npos);
  // Typing comes before recording, so the prompt is already in the terminal when saving fails; the
  // events and the history entry depend on the record and must be absent.
  EXPECT_EQ(events_named("session_delivered"), 0u);
  EXPECT_EQ(events_named("delivery_changed"), 0u);
  EXPECT_EQ(call("request_history_load", R"({"threadId":")" + thread_id + R"("})").find("automatic"), std::string::npos);
}

// Runs without a session, so deliverability is asked of next_for directly and not observed in a
// terminal.
TEST_F(Delivery, TaskCommands) {
  profile("fake");
  thread(thread_id, "fake");
  const std::string t = R"("threadId":")" + thread_id + "\"";
  ASSERT_EQ(call("delivery_enable", R"({"enabled":true})"), R"(ok {"enabled":true,"threads":[]})");
  ASSERT_TRUE(call("delivery_listen", "{" + t + R"(,"listening":true})").starts_with("ok"));
  // The user's own task is the next id: it is marked as ours and not delivered.
  EXPECT_TRUE(call("thread_task_add", "{" + t + R"(,"text":" uno ","priority":"high"})").starts_with(R"(ok [{"id":1,"text":"uno")"));
  EXPECT_EQ(m_app.app().get<tasks::delivery::Delivery>().next_for(thread_id, tasks::load_at(*tasks::path_for(thread_id))),
            std::nullopt);
  // After an edit line the new id is two above the highest: not ours.
  EXPECT_TRUE(call("thread_task_edit", "{" + t + R"(,"taskId":1,"text":"uno","description":"d"})").starts_with("ok"));
  EXPECT_TRUE(call("thread_task_add", "{" + t + R"(,"text":"tres"})").starts_with("ok"));
  EXPECT_EQ(m_app.app().get<tasks::delivery::Delivery>().next_for(thread_id, tasks::load_at(*tasks::path_for(thread_id)))->id,
            3u);
  EXPECT_EQ(call("thread_task_priority", "{" + t + R"(,"taskId":1,"priority":"urgent"})"),
            R"(err {"data":{"0":"«urgent» no es una prioridad: tiene que ser low, medium, high"},"kind":"taskPriorityInvalid","leftBehind":[],"message":"«urgent» no es una prioridad: tiene que ser low, medium, high"})");
  // An unknown state is refused while arguments are parsed and answers a bare string; an unknown
  // priority passes parsing and answers an error object with a kind.
  EXPECT_TRUE(call("thread_task_state", "{" + t + R"(,"taskId":1,"state":"bogus"})").starts_with("err \"invalid args `state`"));
  EXPECT_EQ(call("thread_tasks_load", R"({"threadId":"a/b"})"),
            R"(err {"data":{"0":"a/b"},"kind":"threadNotFound","leftBehind":[],"message":"thread 'a/b' was not found"})");

  EXPECT_EQ(call("tasks_load"), "ok []");
  EXPECT_TRUE(call("task_add", R"({"text":"general","project":"p1"})").starts_with(R"(ok [{"id":1,"text":"general")"));
  EXPECT_EQ(call("task_read", R"({"taskId":9})"), "ok null");
  // Marking an unknown id is not an error: the list comes back with its one task.
  EXPECT_TRUE(call("task_done", R"({"taskId":9,"done":true})").starts_with(R"(ok [{"id":1,)"));
  EXPECT_EQ(call("tasks_of_threads", R"({"threadIds":[]})"), "ok {}");
}

// A register or a delivery entry for an id that names no thread would be found by nothing and stay
// for ever: the commands check their arguments as usual, answer the register as it is, and write
// nothing.
TEST_F(Delivery, AnIdThatNamesNoThreadGetsNoRegisterAndNoDeliveryEntry) {
  // One well-formed id that belongs to no thread, then ids with a leading dash, a newline, an
  // escape character and punctuation. They are encoded with dump() below, so the control
  // characters reach the command intact.
  const std::string ids[] = {"9d0e8c7b-6a5f-4e3d-8c2b-1a0f9e8d7c6b", "-rf", "a\nb", "\x1b[2J", ":("};
  struct Change {
    std::string_view command;
    std::string_view arguments;
    std::string_view answer;  // the answer's start
  };
  // Valid changes answer an empty register, while blank text, a wrong state and a wrong priority
  // still give their own errors, so the arguments are judged even when the thread is unknown. Five
  // ids by ten changes make fifty calls.
  const Change changes[] = {
      {"thread_task_add", R"("text":"uno")", "ok []"},
      {"thread_task_add", R"("text":"  ")", R"(err {"data":{"0":"una tarea sin texto no dice nada"},"kind":"taskTextInvalid")"},
      {"thread_task_edit", R"("taskId":1,"text":"dos","description":"")", "ok []"},
      {"thread_task_edit", R"("taskId":1,"text":" ","description":"")", R"(err {"data":{"0":"una tarea sin texto no dice nada"},"kind":"taskTextInvalid")"},
      {"thread_task_done", R"("taskId":1,"done":true)", "ok []"},
      {"thread_task_drop", R"("taskId":1)", "ok []"},
      {"thread_task_state", R"("taskId":1,"state":"planned")", "ok []"},
      {"thread_task_state", R"("taskId":1,"state":"bogus")", "err \"invalid args `state`"},
      {"thread_task_priority", R"("taskId":1,"priority":"high")", "ok []"},
      {"thread_task_priority", R"("taskId":1,"priority":"urgent")", R"(err {"data":{"0":"«urgent» no es una prioridad: tiene que ser low, medium, high"},"kind":"taskPriorityInvalid")"},
  };
  profile("fake");
  thread(thread_id, "fake");
  ASSERT_EQ(call("delivery_enable", R"({"enabled":true})"), R"(ok {"enabled":true,"threads":[]})");
  for (const auto& id : ids) {
    const std::string t = R"("threadId":)" + nlohmann::json(id).dump();
    EXPECT_EQ(call("delivery_listen", "{" + t + R"(,"listening":true})"), R"(ok {"enabled":true,"threads":[]})");
    for (const Change& change : changes) {
      SCOPED_TRACE(id + " " + std::string(change.command) + " " + std::string(change.arguments));
      const std::string answer = call(change.command, "{" + t + "," + std::string(change.arguments) + "}");
      EXPECT_TRUE(answer.starts_with(change.answer)) << answer;
    }
  }
  // Has to be checked before the leftover register is written below.
  EXPECT_FALSE(stdfs::exists(home() / "ui-state" / "tasks"));
  // Loads the delivery state afresh from disk, so an entry that had been saved would show here.
  EXPECT_TRUE(tasks::delivery::Delivery::load()->state().threads.empty());

  // A register left behind by a thread that is gone is answered as it is, and stays as it was.
  const auto left = tasks::path_for("gone");
  ASSERT_TRUE(tasks::write_add(*left, {.text = "vieja", .by = tasks::Author::agent}).has_value());
  const auto before = stdfs::file_size(*left);
  EXPECT_TRUE(call("thread_task_done", R"({"threadId":"gone","taskId":1,"done":true})")
                  .starts_with(R"(ok [{"id":1,"text":"vieja","description":"","done":false)"));
  // Changes are appended to the register as lines, so an unchanged size means nothing was
  // recorded.
  EXPECT_EQ(stdfs::file_size(*left), before);
}

// A list that is not a regular file held the task commands for good: they refuse it at once and
// write nothing into it.
TEST_F(Delivery, TaskCommandsRefuseAListThatIsNoRegularFile) {
  profile("fake");
  thread(thread_id, "fake");
  const auto app = tasks::app_path();
  const auto own = tasks::path_for(thread_id);
  stdfs::create_directories(app->parent_path());
  // Opening a named pipe for reading blocks until a writer appears, so a command that simply
  // opened the list would hang this test. mkfifo does not create parent directories, which is why
  // they are made first.
  ASSERT_EQ(::mkfifo(app->c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(own->c_str(), 0600), 0);
  const std::string t = R"("threadId":")" + thread_id + "\"";
  // The calls cover both pipes, by reading and by writing. tasks_of_threads must fail as a whole
  // and not leave out the unreadable thread.
  const std::pair<std::string_view, std::string> calls[] = {
      {"tasks_load", "{}"},
      {"task_read", R"({"taskId":1})"},
      {"task_add", R"({"text":"x"})"},
      {"task_done", R"({"taskId":1,"done":true})"},
      {"tasks_of_threads", R"({"threadIds":[")" + thread_id + R"("]})"},
      {"thread_tasks_load", "{" + t + "}"},
      {"thread_task_add", "{" + t + R"(,"text":"x"})"},
      {"thread_task_state", "{" + t + R"(,"taskId":1,"state":"done"})"},
  };
  for (const auto& [command, arguments] : calls) {
    SCOPED_TRACE(command);
    const std::string answer = call(command, arguments);
    EXPECT_TRUE(answer.starts_with("err ")) << answer;
    EXPECT_NE(answer.find(R"("kind":"ioError")"), std::string::npos) << answer;
    EXPECT_NE(answer.find("is a named pipe, not a regular file, so it is not used as a task list"), std::string::npos)
        << answer;
  }
}

}  // namespace
}  // namespace mq::commands::testing
