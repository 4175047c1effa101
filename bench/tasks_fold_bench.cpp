// Measures loading (read, UTF-8 check and fold) of a generated 100,000-line general task list.
#include "tasks_list.h"

#include "tasks/store.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

double process_cpu_millis() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

}  // namespace

int main() {
  constexpr std::size_t lines = 100000;
  constexpr int runs = 15;
  // Apart per process, so that two builds measured in turn, or two helpers, never share a list.
  const auto folder =
      std::filesystem::temp_directory_path() / ("mq-bench-fold-" + std::to_string(::getpid()));
  const auto path = folder / "app.jsonl";
  mq::bench::write_general_list(path, lines);

  // Wall time, and the CPU time of all threads, which a machine busy with other work disturbs less.
  std::vector<double> wall;
  std::vector<double> cpu;
  std::size_t tasks = 0;
  for (int run = 0; run < runs; ++run) {
    const double cpu_start = process_cpu_millis();
    const auto start = std::chrono::steady_clock::now();
    tasks = mq::tasks::load_at(path).size();
    const auto stop = std::chrono::steady_clock::now();
    cpu.push_back(process_cpu_millis() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  std::printf(
      "tasks_fold: %zu lines, %zu tasks, median %.1f ms wall (%.1f ms CPU), best %.1f ms wall "
      "(budget 100 ms, goal median <= 30 ms)\n",
      lines, tasks, wall[runs / 2], cpu[runs / 2], wall.front());
  std::filesystem::remove_all(folder);
  return 0;
}
