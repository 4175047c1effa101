// Tests of the morvaquentis-mcp program itself over real pipes: exit status, the line limit across
// chunked reads, and the one line on standard error when standard output is gone.
#include "util/process.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using mq::util::process::Command;

const std::string program = MQ_BINARY_DIR "/mcp/morvaquentis-mcp";
const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
const std::string pong = R"({"id":1,"jsonrpc":"2.0","result":{}})" "\n";
const std::string too_long =
    R"({"error":{"code":-32600,"message":"request line is longer than the 1 MiB this server reads, and was discarded"},"id":null,"jsonrpc":"2.0"})" "\n";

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
  const auto output = run({.program = "/bin/sh",
                           .args = {"-c", "exec \"$0\" >&-", program},
                           .stdin_bytes = ping + "\n" + ping + "\n"});
  EXPECT_EQ(output.termination.exit_code, 1);
  EXPECT_EQ(output.err, "morvaquentis-mcp: Bad file descriptor (os error 9)\n");
}

}  // namespace
