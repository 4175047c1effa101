// Transcript tests of the tool server: request lines through mcp::serve on memory buffers, exact
// answer lines out, against a task list seeded per case.
#include "mcp/server.h"
#include "util/json.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>

namespace mq::mcp {
namespace {

namespace fs = std::filesystem;

// A tools/call request line.
std::string call(int id, std::string_view tool, std::string_view arguments = "") {
  // The doubled braces are fmt's escapes. The object opened here is closed by the "}" added in the
  // last statement, giving for example {"name":"get_task","arguments":{"id":2}}. With no arguments
  // given, the member is absent, which is a different input from null or an empty object.
  std::string params = fmt::format(R"({{"name":"{}")", tool);
  if (!arguments.empty()) params += fmt::format(R"(,"arguments":{})", arguments);
  return fmt::format(R"({{"jsonrpc":"2.0","id":{},"method":"tools/call","params":{}}})", id,
                     params + "}") + "\n";
}

// text is passed separately because it differs by outcome: ok gives the outcome as compact JSON,
// failed the bare message.
std::string answer_of(int id, const Json& outcome, bool is_error, const std::string& text) {
  const Json line = {{"id", id},
                     {"jsonrpc", "2.0"},
                     {"result",
                      {{"content", Json::array({{{"type", "text"}, {"text", text}}})},
                       {"isError", is_error},
                       {"structuredContent", outcome}}}};
  return util::json::write(line) + "\n";
}

// The answer line of a tool that succeeded with `outcome` (compact JSON text).
std::string ok(int id, std::string_view outcome) {
  // Parsing and writing the literal again puts its members into the form the server writes, so a
  // case may list them in any order, and the text and structured copies agree.
  const Json value = util::json::to_sorted_json(util::json::parse(outcome).value().root());
  return answer_of(id, value, false, util::json::write(value));
}

// The answer line of a tool that failed.
std::string failed(int id, std::string_view kind, std::string_view message) {
  // The message is expected twice: inside the structured error and, bare, as the text content.
  const Json outcome = {{"ok", false}, {"error", {{"code", kind}, {"message", message}}}};
  return answer_of(id, outcome, true, std::string(message));
}

// id is raw JSON text, so a case can pass null as well as a number. The message is inserted
// without escaping and must therefore hold no double quote or backslash.
std::string rpc_error(std::string_view id, int code, std::string_view message) {
  return fmt::format(R"({{"error":{{"code":{},"message":"{}"}},"id":{},"jsonrpc":"2.0"}})", code,
                     message, id) + "\n";
}

// The upper bound is 2^64 - 1, the value of tools::max_id.
constexpr std::string_view u64_message = "'id' must be an integer between 1 and 18446744073709551615";

// Three tasks: 1 done, 2 in project /p with a description, 4 with priority (line 3 is an edit).
constexpr std::string_view seeded =
    R"({"at":"A","by":"user","op":"add","text":"one"})" "\n"
    R"({"by":"user","description":"d","op":"add","project":"/p","text":"two"})" "\n"
    R"({"id":1,"op":"done"})" "\n"
    R"({"op":"add","priority":"low","text":"four"})" "\n";

constexpr std::string_view task_one = R"({"at":"A","by":"user","description":"","id":1,"state":"done","title":"one"})";
constexpr std::string_view task_two = R"({"by":"user","description":"d","id":2,"project":"/p","state":"pending","title":"two"})";
constexpr std::string_view task_four = R"({"by":"agent","description":"","id":4,"priority":"low","state":"pending","title":"four"})";
// The list_tasks form of the same tasks: the description gives way to has_description, true for
// two, whose description is "d", and false for four, whose description is empty.
constexpr std::string_view summary_two = R"({"by":"user","has_description":true,"id":2,"project":"/p","state":"pending","title":"two"})";
constexpr std::string_view summary_four = R"({"by":"agent","has_description":false,"id":4,"priority":"low","state":"pending","title":"four"})";

// One transcript: the bytes of the list file, the request lines and the exact output expected.
// project_variable comes last and has a default, so that most cases can leave it out; without a
// value the environment variable is unset for that case.
struct Case {
  std::string_view name;
  std::string_view list;
  std::string input;
  std::string expected;
  std::optional<std::string> project_variable = std::nullopt;
};

// Gives each test a home folder of its own through QUILLARET_HOME and starts it without
// MORVAQUENTIS_PROJECT, so neither the machine's real task list nor its environment can change an
// answer. Tests that need a plain list go through run or serve_on; the others lay out m_home
// themselves.
class Transcript : public testing::Test {
 protected:
  void SetUp() override {
    // The test's name and this process: two runs of the suite at once (two checkouts on one
    // machine) must not share a home.
    m_home = fs::path(testing::TempDir()) / "mcp-transcript" /
             (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
              std::to_string(::getpid()));
    ::setenv("QUILLARET_HOME", m_home.c_str(), 1);
    ::unsetenv("MORVAQUENTIS_PROJECT");
  }
  // Named after this process, the home would otherwise stay behind after every run.
  void TearDown() override {
    // With an error code given, remove_all reports trouble there instead of throwing, so a cleanup
    // that fails does not fail the test.
    std::error_code ignored;
    fs::remove_all(m_home, ignored);
  }

  // Serves `input` against a list holding `list` and answers the output with every time stamp
  // the store wrote replaced by "T".
  std::string serve_on(std::string_view list, const std::string& input) {
    // The cases of one test share this folder, so it is emptied first; otherwise tasks created by
    // one case would shift the ids in the next.
    fs::remove_all(m_home);
    const fs::path app = m_home / "ui-state" / "tasks" / "app.jsonl";
    fs::create_directories(app.parent_path());
    // The temporary stream is destroyed at the end of this statement, so the list is closed and on
    // file before the server reads it. An empty list still leaves an empty file.
    std::ofstream(app, std::ios::binary) << list;
    std::istringstream in(input);
    std::ostringstream out;
    EXPECT_TRUE(serve(in, out).has_value());
    // Matches only the full form, such as 2030-01-02T03:04:05Z. The seeded time "A" does not match
    // and so shows that a time read from the list comes back unchanged.
    static const std::regex stamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    return std::regex_replace(out.str(), stamp, "T");
  }

  void run(std::span<const Case> cases) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The variable belongs to the whole process, so it is set or unset for every case; a value
      // left from the case before would give new tasks a project.
      if (c.project_variable) {
        ::setenv("MORVAQUENTIS_PROJECT", c.project_variable->c_str(), 1);
      } else {
        ::unsetenv("MORVAQUENTIS_PROJECT");
      }
      EXPECT_EQ(serve_on(c.list, c.input), c.expected);
    }
  }

  fs::path m_home;
};

TEST_F(Transcript, Protocol) {
  const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
  const std::string ok_ping = R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n";
  // The literal holds one {} as the place for the version. It is filled by find and replace,
  // because with fmt::format every other brace in the JSON would have to be doubled.
  const std::string init = R"({"capabilities":{"tools":{"listChanged":false}},"instructions":"morvaquentis's general task list is the user's own to-do list for this installation of morvaquentis, shown in the application's task panel; it is not the governance model and not a thread's register. A task's title is one line and the detail goes in its description. A task you create appears in the open application without any gesture from the user. There is no way to delete a task from here: set its state to done instead.","protocolVersion":"{}","serverInfo":{"name":"morvaquentis","version":"0.1.1"}})";
  const auto init_answer = [&](std::string_view version) {
    std::string result = init;
    result.replace(result.find("{}"), 2, version);
    return R"({"id":7,"jsonrpc":"2.0","result":)" + result + "}\n";
  };
  // The columns in the parse errors can be counted from the input. {"id":1, has 8 bytes and the
  // text ends there; the ping request has 40, so the no-break space after it stands at column 41;
  // {"id": has 6, so the bad byte is found at column 7. A no-break space is thus an error after a
  // request, yet a line of nothing else counts as blank. An invalid byte inside a string becomes
  // U+FFFD and the request is still answered. An id that is an object comes back with its keys
  // sorted.
  const Case cases[] = {
      {"ping", "", ping + "\n", ok_ping},
      {"notification gets nothing", "", R"({"jsonrpc":"2.0","method":"ping"})" "\n", ""},
      {"ids come back as they were", "",
       R"({"id":null,"method":"ping"})" "\n" R"({"id":{"b":[1,"x"],"a":2.5},"method":"ping"})" "\n",
       R"({"id":null,"jsonrpc":"2.0","result":{}})" "\n"
       R"({"id":{"a":2.5,"b":[1,"x"]},"jsonrpc":"2.0","result":{}})" "\n"},
      {"batch", "", "[1]\n", rpc_error("null", -32600, "a request must be a JSON object")},
      {"not json", "", "{\"id\":1,\n",
       rpc_error("null", -32700, "not JSON: EOF while parsing a value at line 1 column 8")},
      {"json followed by a no-break space", "", ping + "\xC2\xA0\n",
       rpc_error("null", -32700, "not JSON: trailing characters at line 1 column 41")},
      {"blank lines and crlf", "", "\n \t\n\xC2\xA0\xC2\xA0\n" + ping + "\r\n", ok_ping},
      {"last line without line feed", "", ping, ok_ping},
      {"invalid utf-8 inside a string", "", "{\"id\":\"a\xFF\",\"method\":\"ping\"}\n",
       "{\"id\":\"a\xEF\xBF\xBD\",\"jsonrpc\":\"2.0\",\"result\":{}}\n"},
      {"invalid utf-8 outside strings", "", "{\"id\":\xFF,\"method\":\"ping\"}\n",
       rpc_error("null", -32700, "not JSON: expected value at line 1 column 7")},
      {"method that is not a string", "",
       R"({"id":3,"method":5})" "\n" R"({"method":5})" "\n",
       rpc_error("3", -32600, "a request must carry a 'method' that is a string")},
      {"unknown method", "", R"({"id":3,"method":"Ping"})" "\n",
       rpc_error("3", -32601, "unknown method 'Ping'")},
      {"initialize echoes a known version", "",
       R"({"id":7,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})" "\n",
       init_answer("2024-11-05")},
      {"initialize answers its own version otherwise", "",
       R"({"id":7,"method":"initialize","params":{"protocolVersion":"2099-01-01"}})" "\n"
       R"({"id":7,"method":"initialize"})" "\n",
       init_answer("2025-06-18") + init_answer("2025-06-18")},
      {"tools/call without a string name", "",
       R"({"id":3,"method":"tools/call","params":{"name":1}})" "\n",
       rpc_error("3", -32600, "a 'tools/call' must carry a 'name' that is a string")},
      {"tools/call of an unknown tool", "", call(3, "drop_task"),
       rpc_error("3", -32602,
                 "unknown tool 'drop_task'; this server has list_tasks, get_task, create_task, "
                 "update_task, set_task_state")},
      {"tools/call as a notification runs nothing", "",
       R"({"method":"tools/call","params":{"name":"create_task","arguments":{"title":"x"}}})" "\n" +
           call(4, "list_tasks"),
       ok(4, R"({"ok":true,"tasks":[],"total":0,"truncated":false})")},
  };
  // The last case proves its point by the request after it: had the notification created a task,
  // list_tasks would show one.
  run(cases);
}

TEST_F(Transcript, ReadingTools) {
  const std::string limit_message = "'limit' must be an integer between 1 and 200";
  const Case cases[] = {
      {"list: not done, newest first", seeded, call(1, "list_tasks"),
       ok(1, fmt::format(R"({{"ok":true,"tasks":[{},{}],"total":2,"truncated":false}})",
                         summary_four, summary_two))},
      {"list: done too, limited", seeded,
       call(1, "list_tasks", R"({"include_done":true,"limit":2,"project":null})"),
       ok(1, fmt::format(R"({{"ok":true,"tasks":[{},{}],"total":3,"truncated":true}})",
                         summary_four, summary_two))},
      {"list: by project", seeded, call(1, "list_tasks", R"({"project":"/p","include_done":true})"),
       ok(1, fmt::format(R"({{"ok":true,"tasks":[{}],"total":1,"truncated":false}})",
                         summary_two))},
      {"list: project nobody has", seeded, call(1, "list_tasks", R"({"project":"/q"})"),
       ok(1, R"({"ok":true,"tasks":[],"total":0,"truncated":false})")},
      {"list: missing file", "", call(1, "list_tasks", R"({"limit":200})"),
       ok(1, R"({"ok":true,"tasks":[],"total":0,"truncated":false})")},
      {"list: bad limits", "",
       call(1, "list_tasks", R"({"limit":0})") + call(2, "list_tasks", R"({"limit":201})") +
           call(3, "list_tasks", R"({"limit":2.5})") + call(4, "list_tasks", R"({"limit":50.0})"),
       failed(1, "invalid_arguments", limit_message) + failed(2, "invalid_arguments", limit_message) +
           failed(3, "invalid_arguments", limit_message) +
           failed(4, "invalid_arguments", limit_message)},
      {"list: include_done as a string", "", call(1, "list_tasks", R"({"include_done":"yes"})"),
       failed(1, "invalid_arguments", "'include_done' must be a boolean")},
      {"unknown arguments: first in byte order", "",
       call(1, "list_tasks", R"({"zeta":1,"Limit":2})"),
       failed(1, "invalid_arguments",
              "unknown argument 'Limit'; this tool takes project, include_done, limit")},
      {"arguments that are not an object", "", call(1, "get_task", "[1]"),
       failed(1, "invalid_arguments", "arguments must be an object")},
      {"get", seeded, call(1, "get_task", R"({"id":2})") + call(2, "get_task", R"({"id":1})"),
       ok(1, fmt::format(R"({{"ok":true,"task":{}}})", task_two)) +
           ok(2, fmt::format(R"({{"ok":true,"task":{}}})", task_one))},
      {"get: missing task", seeded, call(1, "get_task", R"({"id":3})"),
       failed(1, "task_not_found", "no task with id 3 in the general task list")},
      {"get: ids that are not ids", "",
       call(1, "get_task", R"({"id":0})") + call(2, "get_task", R"({"id":-1})") +
           call(3, "get_task", R"({"id":1.5})") + call(4, "get_task", R"({"id":"1"})") +
           call(5, "get_task", R"({"id":18446744073709551616})") + call(6, "get_task"),
       failed(1, "invalid_arguments", u64_message) + failed(2, "invalid_arguments", u64_message) +
           failed(3, "invalid_arguments", u64_message) +
           failed(4, "invalid_arguments", u64_message) +
           failed(5, "invalid_arguments", u64_message) +
           failed(6, "invalid_arguments", "'id' is required")},
  };
  run(cases);
}

TEST_F(Transcript, WritingTools) {
  // One character over the limit of 500.
  const std::string long_title = std::string(501, 'x');
  std::string title_500;
  // Appends a character of three bytes in UTF-8, so the title ends up with 500 characters in 1500
  // bytes. It is accepted, which shows that the limit counts characters and not bytes.
  for (int i = 0; i < 500; ++i) title_500 += "\xE2\x82\xAC";
  // The seeded list has four lines, so the first task created on it gets id 5. A line cut short
  // still takes a number: after one whole line and one broken line the new task is 3. The order of
  // checks in update_task shows in the answers: an empty update is refused before the task is
  // looked up, and a missing task is reported before its new title is checked. A null priority
  // removes it in update_task but is an error in create_task.
  const Case cases[] = {
      {"create: trimmed title, read back with its id", seeded,
       call(1, "create_task", R"({"title":"  new \t","priority":"high","description":"d"})") +
           call(2, "get_task", R"({"id":5})"),
       ok(1, R"({"ok":true,"task":{"at":"T","by":"agent","description":"d","id":5,"priority":"high","state":"pending","title":"new"}})") +
           ok(2, R"({"ok":true,"task":{"at":"T","by":"agent","description":"d","id":5,"priority":"high","state":"pending","title":"new"}})")},
      {"create: after a line cut short", R"({"op":"add","text":"a"})" "\n" R"({"op":"add","te)",
       call(1, "create_task", R"({"title":"new"})"),
       ok(1, R"({"ok":true,"task":{"at":"T","by":"agent","description":"","id":3,"state":"pending","title":"new"}})")},
      {"create: project from the environment", seeded,
       call(1, "create_task", R"({"title":"new"})") +
           call(2, "create_task", R"({"title":"new","project":""})"),
       ok(1, R"({"ok":true,"task":{"at":"T","by":"agent","description":"","id":5,"project":"/env","state":"pending","title":"new"}})") +
           ok(2, R"({"ok":true,"task":{"at":"T","by":"agent","description":"","id":6,"state":"pending","title":"new"}})"),
       "/env"},
      {"create: title limits", "",
       call(1, "create_task", fmt::format(R"({{"title":"{}"}})", title_500)) +
           call(2, "create_task", fmt::format(R"({{"title":"{}"}})", long_title)) +
           call(3, "create_task", R"({"title":" \u00a0 "})"),
       ok(1, fmt::format(R"({{"ok":true,"task":{{"at":"T","by":"agent","description":"","id":1,"state":"pending","title":"{}"}}}})", title_500)) +
           failed(2, "invalid_title", "title must be at most 500 characters (got 501)") +
           failed(3, "invalid_title", "title must not be empty after trimming")},
      {"create: description limit", "",
       call(1, "create_task",
            fmt::format(R"({{"title":"t","description":"{}"}})", std::string(32001, 'd'))),
       failed(1, "invalid_description", "description must be at most 32000 characters (got 32001)")},
      {"create: priorities", "",
       call(1, "create_task", R"({"title":"t","priority":null})") +
           call(2, "create_task", R"({"title":"t","priority":"High"})"),
       failed(1, "invalid_arguments",
              "'priority' must be one of low, medium, high; null is only for removing it with "
              "update_task") +
           failed(2, "invalid_arguments", "'priority' must be one of low, medium, high")},
      {"create: missing title", "", call(1, "create_task", R"({"title":null})"),
       failed(1, "invalid_arguments", "'title' is required")},
      {"update: nothing to update, even for a missing task", seeded,
       call(1, "update_task", R"({"id":99})"),
       failed(1, "nothing_to_update", "give 'title', 'description', 'priority' or several of them")},
      {"update: missing task before the title check", seeded,
       call(1, "update_task", fmt::format(R"({{"id":99,"title":"{}"}})", long_title)),
       failed(1, "task_not_found", "no task with id 99 in the general task list")},
      {"update: title too long on a task that exists", seeded,
       call(1, "update_task", fmt::format(R"({{"id":2,"title":"{}"}})", long_title)),
       failed(1, "invalid_title", "title must be at most 500 characters (got 501)")},
      {"update: title keeps the description, priority null removes", seeded,
       call(1, "update_task", R"({"id":2,"title":"deux"})") +
           call(2, "update_task", R"({"id":4,"priority":null})"),
       ok(1, R"({"ok":true,"task":{"by":"user","description":"d","id":2,"project":"/p","state":"pending","title":"deux"}})") +
           ok(2, R"({"ok":true,"task":{"by":"agent","description":"","id":4,"state":"pending","title":"four"}})")},
      {"update: empty description removes it, priority in the same call", seeded,
       call(1, "update_task", R"({"id":2,"description":"","priority":"medium"})"),
       ok(1, R"({"ok":true,"task":{"by":"user","description":"","id":2,"priority":"medium","project":"/p","state":"pending","title":"two"}})")},
      {"state: set, then set again", seeded,
       call(1, "set_task_state", R"({"id":4,"state":"implementing"})") +
           call(2, "set_task_state", R"({"id":4,"state":"implementing"})"),
       ok(1, R"({"ok":true,"task":{"by":"agent","description":"","id":4,"priority":"low","state":"implementing","title":"four"}})") +
           ok(2, R"({"ok":true,"task":{"by":"agent","description":"","id":4,"priority":"low","state":"implementing","title":"four"}})")},
      {"state: bad states", seeded,
       call(1, "set_task_state", R"({"id":4,"state":"Done"})") +
           call(2, "set_task_state", R"({"id":4})") +
           call(3, "set_task_state", R"({"id":4,"state":3})") +
           call(4, "set_task_state", R"({"id":3,"state":"done"})"),
       failed(1, "invalid_arguments", "'state' must be one of pending, planned, implementing, done") +
           failed(2, "invalid_arguments", "'state' is required") +
           failed(3, "invalid_arguments", "'state' must be a string") +
           failed(4, "task_not_found", "no task with id 3 in the general task list")},
  };
  run(cases);
}

TEST_F(Transcript, FailedChecksWriteNothing) {
  // One call for each kind of refusal: a title that is empty after trimming, an edit and a state
  // change of a task that does not exist, and an unknown priority.
  const std::string input =
      call(1, "create_task", R"({"title":" "})") + call(2, "update_task", R"({"id":9,"title":"x"})") +
      call(3, "set_task_state", R"({"id":9,"state":"done"})") +
      call(4, "create_task", R"({"title":"x","priority":"urgent"})");
  (void)serve_on(seeded, input);
  std::ifstream in(m_home / "ui-state" / "tasks" / "app.jsonl", std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  // The file must match byte for byte, so even a harmless extra line or line feed would be
  // noticed.
  EXPECT_EQ(content.str(), seeded);
}

TEST_F(Transcript, StoreWithoutAWritableFolder) {
  // The tasks folder is a file, so nothing under it can be created or read.
  fs::remove_all(m_home);
  // Only the parent is made as a folder; the next statement puts a plain file where the tasks
  // folder belongs, which is why the system reports "Not a directory".
  fs::create_directories(m_home / "ui-state");
  std::ofstream(m_home / "ui-state" / "tasks") << "not a folder";
  std::istringstream in(call(1, "create_task", R"({"title":"x"})"));
  std::ostringstream out;
  // A store that cannot be used is the failure of that call, not of the server, so serve itself
  // must still end without an error.
  ASSERT_TRUE(serve(in, out).has_value());
  EXPECT_EQ(out.str(),
            failed(1, "store_unavailable",
                   "the task list could not be read or written: io error: Not a directory (os "
                   "error 20)"));
}

// The window's own list may be replaced by anything: a named pipe held every call for good and a
// sparse tebibyte ended the server. Each call now answers at once, and the next one is served.
TEST_F(Transcript, AListThatIsNoRegularFileIsRefusedCallByCall) {
  const fs::path app = m_home / "ui-state" / "tasks" / "app.jsonl";
  // One tool that reads, one that adds and one that edits, since all three must refuse the file.
  // The ping at the end shows that the loop is still running after them.
  const std::string input = call(1, "list_tasks") + call(2, "create_task", R"({"title":"x"})") +
                            call(3, "set_task_state", R"({"id":1,"state":"done"})") +
                            R"({"id":4,"method":"ping"})" "\n";
  // make is a function and not a prepared file, because the home is wiped before each case and the
  // odd file has to be created after that.
  struct Case {
    std::string_view name;
    std::function<void()> make;
    std::string reason;
  };
  // The numbers in the size case are 2^40 = 1099511627776 bytes held and 2^30 = 1073741824
  // allowed. The reasons differ in wording on purpose: a file of the wrong kind is named by its
  // kind, a dangling link by its target, and a loop by the system's own error. All of them contain
  // the path, so they are built from app at run time.
  const Case cases[] = {
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(app.c_str(), 0600), 0); },
       app.string() + " is a named pipe, not a regular file, so it is not used as a task list"},
      {"link to an endless device", [&] { fs::create_symlink("/dev/zero", app); },
       app.string() + " is a character device, not a regular file, so it is not used as a task list"},
      {"sparse tebibyte",
       [&] {
         // resize_file needs an existing file, so an empty one is written first. Growing it stores
         // no data, and on a file system with sparse files the tebibyte takes up almost no space.
         std::ofstream(app) << "";
         fs::resize_file(app, std::uintmax_t{1} << 40);
       },
       app.string() + " holds 1099511627776 bytes, more than the 1073741824 a task list may hold"},
      // These two read as an empty list, and create_task wrote through the dangling link.
      {"dangling link", [&] { fs::create_symlink(m_home / "nowhere.jsonl", app); },
       app.string() + " is a link to " + (m_home / "nowhere.jsonl").string() +
           ", which does not exist, so it is not used as a task list"},
      {"link loop", [&] { fs::create_symlink(app, app); },
       app.string() + " cannot be opened as a task list: Too many levels of symbolic links (os error 40)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The order matters: the previous case's file goes first, then the folders are made anew, then
    // make puts its entry at a path that is still free.
    fs::remove_all(m_home);
    fs::create_directories(app.parent_path());
    // An ASSERT that fails inside make leaves only that lambda, so the rest of the case still runs
    // and reports its own mismatch.
    c.make();
    std::istringstream in(input);
    std::ostringstream out;
    ASSERT_TRUE(serve(in, out).has_value());
    const std::string refused = "the task list could not be read or written: io error: " + c.reason;
    // The three tools must give the same reason word for word, whatever they wanted to do with the
    // list.
    EXPECT_EQ(out.str(), failed(1, "store_unavailable", refused) + failed(2, "store_unavailable", refused) +
                             failed(3, "store_unavailable", refused) +
                             R"({"id":4,"jsonrpc":"2.0","result":{}})" "\n");
  }
  fs::remove_all(m_home);
}

// A task created at the limit was appended and then answered as a failure, and the list was
// unreadable from then on; the call is now refused before anything is written, and the list
// still reads.
TEST_F(Transcript, ACreateThatWouldPassTheLimitWritesNothing) {
  const fs::path app = m_home / "ui-state" / "tasks" / "app.jsonl";
  fs::create_directories(app.parent_path());
  // One whole line, so there is a task to read back. Everything after it comes from resizing and
  // reads as zeros.
  std::ofstream(app, std::ios::binary) << R"({"op":"add","text":"one"})" "\n";
  // 2^30 - 10 = 1073741814 bytes, still within the limit, so the list can be read. The 68 bytes of
  // a new task would bring it to 1073741882, which is 58 too many.
  constexpr std::uintmax_t size = (std::uintmax_t{1} << 30) - 10;
  fs::resize_file(app, size);
  // get_task comes second on purpose: it shows that the refused create left the list readable.
  std::istringstream in(call(1, "create_task", R"({"title":"two"})") + call(2, "get_task", R"({"id":1})"));
  std::ostringstream out;
  ASSERT_TRUE(serve(in, out).has_value());
  // 68: a line feed first (the list ends in the zeros of the sparse part, mid-line), the 66 bytes
  // of the add line, its line end.
  const std::string refused = fmt::format(
      "the task list could not be read or written: io error: {} holds {} bytes, and 68 more would take it past the "
      "1073741824 a task list may hold, so nothing was written",
      app.string(), size);
  // Task 1 is found although zeros follow its line up to the end of the file.
  EXPECT_EQ(out.str(), failed(1, "store_unavailable", refused) +
                           ok(2, R"({"ok":true,"task":{"by":"agent","description":"","id":1,"state":"pending","title":"one"}})"));
  // An unchanged size shows that not even the leading line feed was written.
  EXPECT_EQ(fs::file_size(app), size);
}

// Whatever a tool throws is that call's JSON-RPC error; the server goes on with the next.
TEST(FailedCall, IsAnsweredAndTheNextOneServed) {
  // The runner holds a reference to this counter, so it must outlive server. The runner replaces
  // the real tools, so no task list is involved: the first call throws and the second succeeds.
  int calls = 0;
  Server server([&](std::string_view, const Json&) -> std::expected<Json, ToolError> {
    if (++calls == 1) throw std::bad_alloc();
    return Json{{"ok", true}};
  });
  // handle takes a decoded message, so the line is decoded here the way the line loop does it. The
  // line feed that call appends is white space to the parser.
  const auto request = [](std::string_view line) {
    return util::json::to_sorted_json(util::json::parse(line).value().root());
  };
  // The error carries the request's own id, 1, and code -32603, so the client can tell which call
  // failed.
  EXPECT_EQ(server.handle(request(call(1, "list_tasks"))),
            error(1, -32603, "the server failed while answering this request: std::bad_alloc"));
  const auto next = server.handle(request(call(2, "list_tasks")));
  // Stops the test before the next line reads an answer that is not there.
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ((*next)["result"]["isError"], false);
}

TEST(LineLimit, ExactlyOneMebibyteIsRead) {
  // The request has 24 bytes, so line comes to 1048576 - 16 = 1048560, and exact adds the last 16
  // spaces to reach the limit precisely.
  const std::string padding(max_line_bytes - 40, ' ');
  const std::string line = R"({"id":1,"method":"ping"})" + padding;
  std::string exact = line + std::string(max_line_bytes - line.size(), ' ');
  // Three requests around the limit: 1048576 bytes, which is answered; one space more, which is
  // discarded with an error; and a short one without a line feed. The answer to the third shows
  // that discarding stops at the end of the long line.
  std::istringstream in(exact + "\n" + exact + " \n" + R"({"id":2,"method":"ping"})");
  std::ostringstream out;
  ASSERT_TRUE(serve(in, out).has_value());
  EXPECT_EQ(out.str(),
            R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n" +
                rpc_error("null", -32600,
                          "request line is longer than the 1 MiB this server reads, and was "
                          "discarded") +
                R"({"id":2,"jsonrpc":"2.0","result":{}})" "\n");
}

}  // namespace
}  // namespace mq::mcp
