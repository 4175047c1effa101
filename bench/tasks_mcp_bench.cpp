// Measures list_tasks answers of the real morvaquentis-mcp on a generated 100,000-line general
// task list: the first answer (process start, read and fold) and the following ones.
#include "tasks_list.h"

#include "util/process.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

int main() {
  constexpr std::size_t lines = 100000;
  constexpr int requests = 15;
  // Apart per process, so that two builds measured in turn, or two helpers, never share a list.
  const auto home =
      std::filesystem::temp_directory_path() / ("mq-bench-mcp-" + std::to_string(::getpid()));
  mq::bench::write_general_list(home / "ui-state" / "tasks" / "app.jsonl", lines);

  std::string input;
  for (int id = 1; id <= requests; ++id) {
    input += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
             R"(,"method":"tools/call","params":{"name":"list_tasks","arguments":{"include_done":true,"limit":200}}})" "\n";
  }
  std::vector<double> arrivals;
  std::string pending;
  const auto start = std::chrono::steady_clock::now();
  const auto ended = mq::util::process::run_streaming(
      {.program = MQ_MCP_PROGRAM,
       .env_set = {{"QUILLARET_HOME", home.string()}},
       .stdin_bytes = input},
      [&](mq::util::process::Stream stream, std::string_view chunk) {
        if (stream != mq::util::process::Stream::out) return;
        for (char c : chunk) {
          if (c != '\n') continue;
          arrivals.push_back(std::chrono::duration<double, std::milli>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
        }
      });
  std::filesystem::remove_all(home);
  if (!ended || !ended->success() || arrivals.size() != static_cast<std::size_t>(requests)) {
    std::fprintf(stderr, "tasks_mcp: the server did not answer every request\n");
    return 1;
  }
  std::vector<double> gaps;
  for (std::size_t i = 1; i < arrivals.size(); ++i) gaps.push_back(arrivals[i] - arrivals[i - 1]);
  std::sort(gaps.begin(), gaps.end());
  std::printf(
      "tasks_mcp list_tasks: %zu lines, first answer %.1f ms after start, then median %.1f ms, "
      "best %.1f ms per answer (budget 150 ms, goal warm median <= 25 ms)\n",
      lines, arrivals.front(), gaps[gaps.size() / 2], gaps.front());
  return 0;
}
