// Tests of the morvaquentis-mcp program itself over real pipes: exit status, the line limit across
// chunked reads, and the one line on standard error when standard output is gone.
#include "util/process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using mq::util::process::Command;

// Runs the built server as a child process and compares its exit status and both output streams.
// The first two tests feed one process and check exact text. The last starts several processes on
// one shared task list, collects the ids they hand out, then asks a fresh process for those ids.
const std::string program = MQ_BINARY_DIR "/mcp/morvaquentis-mcp";
const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n";
const std::string too_long =
    R"({"error":{"code":-32600,"message":"request line is longer than the 1 MiB this server reads, and was discarded"},"id":null,"jsonrpc":"2.0"})" "\n";

// A run that yields no output is recorded as a failure, but the caller goes on with an empty
// Output, so its own comparisons still report.
mq::util::process::Output run(Command command) {
  command.time_limit = std::chrono::seconds(60);
  auto output = mq::util::process::run(command);
  EXPECT_TRUE(output.has_value());
  return output.value_or(mq::util::process::Output{});
}

TEST(Program, AnswersOnStandardOutputAndExitsZeroAtEndOfInput) {
  struct Case {
    std::string_view name;
    std::string input;
    std::string expected;
  };
  // The limit is 1048576 bytes. The second input has 1048577 spaces before its line feed, and the
  // ping after it must still be answered. The last is 3 MiB with no line feed, so its error can be
  // sent only once the input ends.
  const Case cases[] = {
      {"empty input", "", ""},
      {"a notification and a request", R"({"method":"notifications/initialized"})" "\n" + ping + "\n",
       pong},
      {"one byte over the limit, then a request",
       std::string(1024 * 1024 + 1, ' ') + "\n" + ping + "\n", too_long + pong},
      {"an over-long last line without line feed", std::string(3 * 1024 * 1024, 'x'), too_long},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto output = run({.program = program, .stdin_bytes = c.input});
    EXPECT_EQ(output.termination.exit_code, 0);
    EXPECT_EQ(output.out, c.expected);
    EXPECT_EQ(output.err, "");
  }
}

TEST(Program, ClosedStandardOutputEndsWithOneLineOnStandardError) {
  // With sh -c, the first argument after the script becomes $0, here the program. The shell closes
  // descriptor 1 and then replaces itself, so the exit status is the server's own.
  const auto output = run({.program = "/bin/sh",
                           .args = {"-c", "exec \"$0\" >&-", program},
                           .stdin_bytes = ping + "\n" + ping + "\n"});
  EXPECT_EQ(output.termination.exit_code, 1);
  // Two requests were sent, but the first failed write ends the loop, hence a single line.
  EXPECT_EQ(output.err, "morvaquentis-mcp: Bad file descriptor (os error 9)\n");
}

TEST(Program, ServersWritingAtOnceGetTheIdsTheFoldGives) {
  // This process's own home: another run of the suite at once must not add to its list.
  const auto home = std::filesystem::path(testing::TempDir()) / ("mcp-concurrent-" + std::to_string(::getpid()));
  std::filesystem::remove_all(home);
  constexpr int servers = 4;
  constexpr int creates = 40;
  std::vector<std::string> outputs(servers);
  std::vector<std::thread> threads;
  for (int s = 0; s < servers; ++s) {
    // s is copied because the loop changes it. Each thread assigns a different element of outputs,
    // so no lock is needed.
    threads.emplace_back([&, s] {
      std::string input;
      for (int i = 0; i < creates; ++i) {
        input += R"({"id":)" + std::to_string(i) +
                 R"(,"method":"tools/call","params":{"name":"create_task","arguments":{"title":"s)" +
                 std::to_string(s) + "-" + std::to_string(i) + R"("}}})" "\n";
      }
      outputs[s] = run({.program = program,
                        .env_set = {{"QUILLARET_HOME", home.string()}},
                        .stdin_bytes = input})
                       .out;
    });
  }
  for (auto& thread : threads) thread.join();

  // Every created task comes back with its own id, and get_task of that id is the same task.
  static const std::regex created(R"re("structuredContent":\{"ok":true,"task":\{[^}]*"id":(\d+),"state":"pending","title":"(s\d+-\d+)")re");
  std::set<std::string> ids;
  std::string lookups;
  std::vector<std::string> titles;
  for (const std::string& output : outputs) {
    for (auto it = std::sregex_iterator(output.begin(), output.end(), created);
         it != std::sregex_iterator(); ++it) {
      ids.insert((*it)[1]);
      lookups += R"({"id":0,"method":"tools/call","params":{"name":"get_task","arguments":{"id":)" +
                 (*it)[1].str() + "}}}\n";
      titles.push_back((*it)[2]);
    }
  }
  // The set merges equal ids, so two tasks sharing one would leave fewer than 4 * 40 = 160.
  ASSERT_EQ(ids.size(), static_cast<std::size_t>(servers * creates));
  const std::string answers = run({.program = program,
                                   .env_set = {{"QUILLARET_HOME", home.string()}},
                                   .stdin_bytes = lookups})
                                  .out;
  // The search resumes at the previous hit, so the titles must come back in the order of the
  // lookups. The closing quote in the pattern keeps s1-1 from matching s1-10.
  std::size_t at = 0;
  for (const std::string& title : titles) {
    const std::size_t found = answers.find(R"("title":")" + title + R"("}}})", at);
    ASSERT_NE(found, std::string::npos) << title;
    at = found;
  }
  std::filesystem::remove_all(home);
}

}  // namespace
