// Measures loading (read, UTF-8 check and fold) of a generated 100,000-line general task list.
#include "tasks_list.h"

#include "tasks/store.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

int main() {
  constexpr std::size_t lines = 100000;
  constexpr int runs = 15;
  const auto folder = std::filesystem::temp_directory_path() / "mq-bench-fold";
  const auto path = folder / "app.jsonl";
  mq::bench::write_general_list(path, lines);

  std::vector<double> millis;
  std::size_t tasks = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    tasks = mq::tasks::load_at(path).size();
    const auto stop = std::chrono::steady_clock::now();
    millis.push_back(std::chrono::duration<double, std::milli>(stop - start).count());
  }
  std::sort(millis.begin(), millis.end());
  std::printf("tasks_fold: %zu lines, %zu tasks, median %.1f ms, best %.1f ms (budget 100 ms)\n",
              lines, tasks, millis[runs / 2], millis.front());
  std::filesystem::remove_all(folder);
  return 0;
}
