// Black-box tests of the dispatcher: request in, exact answer out.
#include "lib/dispatcher.h"

#include "lib/command_list.h"
#include "lib/formalizing.h"
#include "lib/testing/headless_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <thread>

namespace mq::lib {
namespace {

using testing::Answered;
using testing::HeadlessApp;

// Sends command requests through a HeadlessApp, or straight into a Dispatcher, and checks the JSON
// text of the answers. The helpers rebuild the expected texts in the same layers as Args does,
// with `missing` wrapping its sentence in `invalid`. Plain text rejections appear as quoted JSON
// strings, while core errors appear as objects. Several tests put their own handlers into the
// app's table before dispatching; each test has its own app, so these do not carry over.
std::string json_string(std::string_view text) { return nlohmann::ordered_json(text).dump(); }

std::string invalid(std::string_view key, std::string_view command, std::string_view reason) {
  return json_string("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                "`: " + std::string(reason));
}

std::string missing(std::string_view key, std::string_view command) {
  return invalid(key, command,
                 "command " + std::string(command) + " missing required key " + std::string(key));
}

std::string not_implemented(std::string_view command) {
  return CoreError::not_implemented(std::string(command)).serialize().dump();
}

TEST(CommandListTest, NamesAndExecutions) {
  std::set<std::string_view> names;
  std::set<std::string_view> in_call;
  for (const CommandInfo& info : command_list()) {
    SCOPED_TRACE(info.name);
    EXPECT_TRUE(names.insert(info.name).second) << "duplicate";
    // CommandTable::find refuses names outside these bounds before it looks in the map, so a
    // command of 31 bytes would have an entry that no request could reach.
    EXPECT_GE(info.name.size(), shortest_command_name);
    EXPECT_LE(info.name.size(), longest_command_name);
    if (info.execution == Execution::in_call) in_call.insert(info.name);
  }
  // The in-call set is compared as a whole, so moving a command between the calling thread and the
  // pool has to be repeated here.
  const std::set<std::string_view> expected_in_call = {
      "catalog_reload", "threads_list",   "thread_open",
      "catalog_problems", "session_start", "session_write",       "session_resize",
      "session_kill",   "session_restart", "sessions_stopped",    "request_history_load",
      "agent_marks",    "session_agents",  "prompt_formalize_stop"};
  EXPECT_EQ(in_call, expected_in_call);
}

TEST(DispatcherTest, UnknownNamesAreLeftToTheShell) {
  HeadlessApp app;
  TaskPool pool(1);
  // A dispatcher of its own is used because the returned bool and the state of the request are
  // under test, not just the answer.
  const Dispatcher dispatcher(app.table(), app.app(), pool);
  // "git_log" has exactly 7 bytes, so the shorter names fail the length check, while "git_log "
  // passes it and misses in the map. The name ending in "x" has 31 bytes, one over the limit. The
  // explicit length 8 keeps the zero byte; without it the view would end at "git_log", which is a
  // real command.
  const std::string_view names[] = {
      "Git_log", "git_log ", "git", "", "git_lo", "git_log\n",
      std::string_view("git_log\0", 8), "project_create_from_repositoryx", "\xff\xfe_status",
  };
  for (std::string_view name : names) {
    SCOPED_TRACE(name);
    // The null responder works only because dispatch returns on an unknown name before it touches
    // the responder.
    CommandRequest request{.name = std::string(name), .arguments = {}, .responder = nullptr};
    EXPECT_FALSE(dispatcher.dispatch(request));
    EXPECT_EQ(request.name, name);  // handed back untouched
  }
  EXPECT_EQ(app.dispatch("Git_log").json, json_string("Command Git_log not found"));
  // The two spaces are right: the name's own trailing space is echoed.
  EXPECT_EQ(app.dispatch("git_log ").json, json_string("Command git_log  not found"));
  EXPECT_EQ(app.dispatch("git").json, json_string("Command git not found"));
}

TEST(DispatcherTest, Answers) {
  struct Case {
    std::string_view name;
    std::string_view command;
    std::string_view arguments;
    bool resolved;
    std::string json;
  };
  // A threadNotFound or sessionNotFound answer shows that the arguments were all accepted and the
  // handler went on to its lookup. Rows with two bad values pin the order in which a handler takes
  // its parameters: session_restart takes `size` before `profileId`, session_start the other way
  // round. Null counts as absent for an optional key, but for a required key it reaches the reader
  // and fails there as a wrong type.
  const Case cases[] = {
      {"unbuilt task command", "publication_start", R"({"root":"/r"})", false,
       not_implemented("publication_start")},
      {"unbuilt command ignores arguments", "publication_start", "[1,2]", false,
       not_implemented("publication_start")},
      {"formalize stop with nothing in flight", "prompt_formalize_stop", "{}", true,
       R"({"stopped":false})"},
      {"formalize stop ignores arguments", "prompt_formalize_stop", R"("x")", true,
       R"({"stopped":false})"},
      {"empty object", "session_start", "{}", false, missing("threadId", "session_start")},
      {"array arguments: required keys missing", "session_start", R"(["t1"])", false,
       missing("threadId", "session_start")},
      {"string arguments", "session_kill", R"("t1")", false, missing("threadId", "session_kill")},
      {"only the required key", "session_start", R"({"threadId":"t1"})", false,
       R"({"data":{"0":"t1"},"kind":"threadNotFound","leftBehind":[],"message":"thread 't1' was not found"})"},
      {"null optionals are absent", "session_start",
       R"({"threadId":"t1","profileId":null,"size":null})", false,
       R"({"data":{"0":"t1"},"kind":"threadNotFound","leftBehind":[],"message":"thread 't1' was not found"})"},
      {"unknown keys are ignored", "session_start", R"({"threadId":"t1","colour":"red"})", false,
       R"({"data":{"0":"t1"},"kind":"threadNotFound","leftBehind":[],"message":"thread 't1' was not found"})"},
      {"null required key", "session_start", R"({"threadId":null})", false,
       invalid("threadId", "session_start", "invalid type: null, expected a string")},
      {"number for text", "session_kill", R"({"threadId":5})", false,
       invalid("threadId", "session_kill", "invalid type: integer `5`, expected a string")},
      {"cols too large", "session_resize", R"({"threadId":"t","cols":70000,"rows":1})", false,
       invalid("cols", "session_resize", "invalid value: integer `70000`, expected u16")},
      {"cols negative", "session_resize", R"({"threadId":"t","cols":-1,"rows":1})", false,
       invalid("cols", "session_resize", "invalid value: integer `-1`, expected u16")},
      {"cols a fraction", "session_resize", R"({"threadId":"t","cols":1.5,"rows":1})", false,
       invalid("cols", "session_resize", "invalid type: floating point `1.5`, expected u16")},
      {"cols and rows both wrong reports cols", "session_resize",
       R"({"threadId":"t","cols":"a","rows":"b"})", false,
       invalid("cols", "session_resize", R"(invalid type: string "a", expected u16)")},
      {"rows missing", "session_resize", R"({"threadId":"t","cols":1})", false,
       missing("rows", "session_resize")},
      {"restart reports size before profileId", "session_restart",
       R"({"threadId":"t","size":"big","profileId":7})", false,
       invalid("size", "session_restart",
               R"(invalid type: string "big", expected struct SizeArg)")},
      {"start reports profileId before size", "session_start",
       R"({"threadId":"t","size":"big","profileId":7})", false,
       invalid("profileId", "session_start", "invalid type: integer `7`, expected a string")},
      {"size record missing a field", "session_start", R"({"threadId":"t","size":{"cols":1}})",
       false, invalid("size", "session_start", "missing field `rows`")},
      {"prompt with an unknown via", "session_write",
       R"({"threadId":"t","data":"x","prompt":{"text":"a","via":"manual"}})", false,
       invalid("prompt", "session_write", "unknown variant `manual`, expected `user`")},
      {"request read after prompt", "session_write",
       R"({"threadId":"t","data":"x","prompt":["a","user"],"request":{"text":"a","via":"bot"}})",
       false,
       invalid("request", "session_write",
               "unknown variant `bot`, expected one of `manual`, `thread_prompt`, `specify`, "
               "`automatic`, `user`")},
      {"a full write", "session_write",
       R"({"threadId":"t","data":"x","prompt":{"text":"a","via":{"user":null}},"request":{"text":"a","via":"thread_prompt"}})",
       false, R"({"data":{"0":"t"},"kind":"sessionNotFound","leftBehind":[],"message":"session 't' is not running"})"},
      {"duplicate needs both keys", "thread_duplicate", R"({"id":"t"})", false,
       missing("name", "thread_duplicate")},
      {"rename takes developmentId first", "development_rename", R"({"name":1})", false,
       missing("developmentId", "development_rename")},
  };
  HeadlessApp app;
  // A command whose handler is not installed answers notImplemented: the fresh table's own entry
  // stands in for it, whichever commands are built by now.
  app.table().task("publication_start", CommandTable().find("publication_start")->handler);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Answered answer = app.dispatch(c.command, c.arguments);
    EXPECT_EQ(answer.resolved, c.resolved);
    EXPECT_EQ(answer.json, c.json);
  }
}

TEST(DispatcherTest, HostileArgumentsAreRejectedNotFatal) {
  HeadlessApp app;
  std::string deep = "1";
  // Wraps the number in 100 arrays; the object around them makes 101 levels, which must still
  // parse so that the reader of `threadId` is what refuses it.
  for (int i = 0; i < 100; ++i) deep = "[" + deep + "]";
  // 18446744073709551616 is 2^64, one more than an unsigned 64-bit integer can hold.
  const std::string cases[] = {
      R"({"threadId":)" + deep + "}",
      R"({"threadId":"t","cols":18446744073709551616,"rows":1})",
      R"({"threadId":"t","cols":1e300,"rows":1})",
      R"({"threadId":{"a":{"b":{}}}})",
  };
  for (const std::string& arguments : cases) {
    SCOPED_TRACE(arguments);
    const Answered answer = app.dispatch("session_resize", arguments);
    EXPECT_FALSE(answer.resolved);
    // The backquote right after "args" tells this text from "invalid args for command": the JSON
    // was read, and then the value of one key was refused.
    EXPECT_TRUE(answer.json.starts_with(R"("invalid args `)")) << answer.json;
  }
}

TEST(DispatcherTest, ArgumentTextThatIsNotJson) {
  // In order: no text at all, an escaped high surrogate without its partner, a raw byte that is
  // not valid UTF-8, and an object cut off after the colon.
  HeadlessApp app;
  // The parser's own message follows the fixed part.
  const std::string_view cases[] = {"", R"({"threadId":"\ud800"})", "{\"threadId\":\"\xff\"}",
                                    "{\"threadId\":"};
  for (std::string_view arguments : cases) {
    SCOPED_TRACE(arguments);
    const Answered answer = app.dispatch("session_kill", arguments);
    EXPECT_FALSE(answer.resolved);
    EXPECT_TRUE(answer.json.starts_with(R"("invalid args for command `session_kill`: )"))
        << answer.json;
  }
  // The name is looked up before the arguments are judged, so an unknown command with unreadable
  // arguments is still reported as not found.
  EXPECT_EQ(app.dispatch("no_such_command", "not json").json,
            json_string("Command no_such_command not found"));
}

TEST(DispatcherTest, ArgumentsNestedTooDeeplyFromTheShell) {
  HeadlessApp app;
  TaskPool pool(1);
  const Dispatcher dispatcher(app.table(), app.app(), pool);
  nlohmann::ordered_json deep = 1;
  // array() makes each round add a level; a bare one-element brace list could be taken as a copy
  // of the value instead.
  for (int i = 0; i < 200; ++i) deep = nlohmann::ordered_json::array({std::move(deep)});
  auto slot = std::make_shared<testing::RecordingResponder::Slot>();
  // make_request does not fail on the depth. It stores the reason in `unreadable_arguments`, so
  // the command can still be looked up by name and the rejection can mention it.
  CommandRequest request = make_request("session_kill", {{"threadId", deep}},
                                        std::make_unique<testing::RecordingResponder>(slot));
  // True although the handler never runs: a known command's request counts as taken over once it
  // has been rejected.
  ASSERT_TRUE(dispatcher.dispatch(request));
  const auto answer = testing::RecordingResponder::wait(*slot, std::chrono::seconds(5));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->json,
            json_string("invalid args for command `session_kill`: recursion limit exceeded"));
}

TEST(DispatcherTest, FormalizeStopReachesTheAttemptInFlight) {
  HeadlessApp app;
  auto& formalizing = app.app().get<agents::one_shot::Formalizing>();
  // The test plays the running attempt: begin() hands out the flag, the stop command sets it, and
  // after finish() the same command finds nothing to stop.
  auto flag = formalizing.begin();
  ASSERT_TRUE(flag);
  EXPECT_EQ(app.dispatch("prompt_formalize_stop").json, R"({"stopped":true})");
  EXPECT_TRUE(flag->load());
  formalizing.finish();
  EXPECT_EQ(app.dispatch("prompt_formalize_stop").json, R"({"stopped":false})");
}

TEST(DispatcherTest, HandlerOutcomes) {
  HeadlessApp app;
  app.table().task("git_log", [](App&, const Args&) -> Result {
    return std::unexpected(CoreError::thread_not_found("t1"));
  });
  // An empty result counts as success and is sent as JSON null.
  app.table().task("git_add", [](App&, const Args&) -> Result { return {}; });
  app.table().task("git_status", [](App&, const Args& args) -> Result {
    auto root = args.required<std::string>("root");
    if (!root) return std::unexpected(std::move(root.error()));
    // The ordered JSON type keeps insertion order, so the answer has "root" before "clean"; sorted
    // keys would reverse them.
    return nlohmann::ordered_json{{"root", *root}, {"clean", true}};
  });
  // run_command catches this and turns it into a plain text rejection that carries what().
  app.table().task("git_push", [](App&, const Args&) -> Result {
    throw std::runtime_error("boom");
  });
  const Answered failed = app.dispatch("git_log");
  EXPECT_FALSE(failed.resolved);
  EXPECT_EQ(failed.json, CoreError::thread_not_found("t1").serialize().dump());
  EXPECT_EQ(app.dispatch("git_add").json, "null");
  const Answered status = app.dispatch("git_status", R"({"root":"/r\u00e9\n"})");
  EXPECT_TRUE(status.resolved);
  EXPECT_EQ(status.json, "{\"root\":\"/r\xc3\xa9\\n\",\"clean\":true}");
  const Answered thrown = app.dispatch("git_push");
  EXPECT_FALSE(thrown.resolved);
  EXPECT_EQ(thrown.json, json_string("command git_push failed unexpectedly: boom"));
}

TEST(DispatcherTest, InCallRunsOnTheCallerAndTasksOnThePool) {
  HeadlessApp app;
  // The handlers write these through references. Each dispatch below waits for its answer, so both
  // are set before they are compared.
  std::thread::id in_call_thread, task_thread;
  app.table().in_call("threads_list", [&](App&, const Args&) -> Result {
    in_call_thread = std::this_thread::get_id();
    return {};
  });
  app.table().task("projects_list", [&](App&, const Args&) -> Result {
    task_thread = std::this_thread::get_id();
    return {};
  });
  (void)app.dispatch("threads_list");
  (void)app.dispatch("projects_list");
  EXPECT_EQ(in_call_thread, std::this_thread::get_id());
  EXPECT_NE(task_thread, std::this_thread::get_id());
}

TEST(DispatcherTest, ABlockedTaskDoesNotHoldUpOthers) {
  HeadlessApp app;
  std::promise<void> release;
  // A shared future, because nine handler calls wait on the same promise and std::function needs a
  // lambda that can be copied, which a plain future would prevent.
  auto released = release.get_future().share();
  app.table().task("git_fetch", [released](App&, const Args&) -> Result {
    released.wait();
    return {};
  });
  app.table().task("git_branches", [](App&, const Args&) -> Result {
    return nlohmann::ordered_json::array();
  });
  // app.dispatch returns only with the answer, so each blocked call needs its own thread. Without
  // launch::async the call could be deferred until get() and would block nothing here.
  auto slow = std::async(std::launch::async, [&] { return app.dispatch("git_fetch"); });
  // Several blocked handlers at once, then one more command that must still be answered.
  std::vector<std::future<Answered>> more;
  for (int i = 0; i < 8; ++i) {
    more.push_back(std::async(std::launch::async, [&] { return app.dispatch("git_fetch"); }));
  }
  // The promise is still unset, so this answer must come without waiting for any git_fetch to
  // finish.
  EXPECT_EQ(app.dispatch("git_branches").json, "[]");
  // Must come before the get() calls, which wait for handlers that are themselves waiting for
  // this. The check above is an EXPECT, so a mismatch there still reaches this line; leaving early
  // would block in the destructors of the async futures.
  release.set_value();
  EXPECT_EQ(slow.get().json, "null");
  for (auto& answer : more) EXPECT_EQ(answer.get().json, "null");
}

}  // namespace
}  // namespace mq::lib
