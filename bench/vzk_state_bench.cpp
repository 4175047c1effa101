// Measures the dossier read behind vzk_state on a record of 200 phases whose traces are 10 MB
// sparse files with real lines only in their last 256 KiB, spend in state.json and one phase live.
// Reading whole traces would take seconds; the budget is 250 ms.
#include "runs/dossier.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int phases = 200;
constexpr off_t trace_size = 10'000'000;
constexpr int runs = 11;

void write(const stdfs::path& file, const std::string& content) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// A hole of 10 MB less 256 KiB, then 256 KiB of event lines.
bool write_trace(const stdfs::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  std::string tail;
  const std::string line =
      R"({"type":"assistant","message":{"content":[{"type":"text","text":"working on it"},{"type":"tool_use","name":"Read","input":{"file_path":"/src/a.c"}}]}})"
      "\n";
  while (tail.size() + line.size() < 262'144) tail += line;
  // The file is first extended to the total less the tail, which leaves a hole that takes up no
  // data blocks on file systems with sparse files. The offset is still 0 after that, hence the
  // seek to the end. The write then brings the size to exactly trace_size, and a short write
  // counts as failure.
  const bool ok = ::ftruncate(fd, trace_size - static_cast<off_t>(tail.size())) == 0 &&
                  ::lseek(fd, 0, SEEK_END) >= 0 &&
                  ::write(fd, tail.data(), tail.size()) == static_cast<ssize_t>(tail.size());
  ::close(fd);
  return ok;
}

bool build_record(const stdfs::path& root) {
  const auto record = root / ".vzk" / "runs" / "run-1";
  std::string spend = "[";
  for (int i = 0; i < phases; ++i) {
    // Three phases make one iteration, in the order architect, developer, reviewer: i = 4 gives
    // iteration 2 and the folder 2-developer.
    const int iteration = i / 3 + 1;
    const char* role = i % 3 == 0 ? "architect" : (i % 3 == 1 ? "developer" : "reviewer");
    const auto dir = record / (std::to_string(iteration) + "-" + role);
    stdfs::create_directories(dir);
    // The last phase gets a trace but no result file, which makes it the live one; the other 199
    // have theirs.
    if (i + 1 < phases) {
      const char* result = i % 3 == 0 ? "spec.json" : (i % 3 == 1 ? "report.json" : "verdict.json");
      write(dir / result, i % 3 == 2 ? R"({"findings":[{"criterion":"C1","summary":"s"}]})" : "{}");
    }
    if (!write_trace(dir / "stdout.log")) return false;
    // Every phase has a spend entry, the live one included, with the same iteration and role as
    // its folder name.
    spend += std::string(i == 0 ? "" : ",") + R"({"iteration":)" + std::to_string(iteration) + R"(,"role":")" + role +
             R"(","cost_usd":0.5,"duration_ms":1000,"turns":3})";
  }
  spend += "]";
  write(record / "state.json", R"({"shape":"duo","ceiling":70,"spend":)" + spend + "}");
  return true;
}

}  // namespace

int main() {
  const stdfs::path root = stdfs::temp_directory_path() / ("mq-vzk-bench-" + std::to_string(::getpid()));
  stdfs::remove_all(root);
  if (!build_record(root)) {
    std::fprintf(stderr, "could not build the record\n");
    return 2;
  }
  std::vector<double> ms;
  std::size_t read_phases = 0;
  for (int i = 0; i < runs; ++i) {
    const auto started = Clock::now();
    const auto state = mq::runs::dossier::read(root, std::chrono::system_clock::now());
    // The clock stops before the phases are counted, so only the read itself is timed.
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    read_phases = state.phases.size();
  }
  stdfs::remove_all(root);
  std::sort(ms.begin(), ms.end());
  const double median = ms[ms.size() / 2];
  std::printf("vzk_state: %zu phases with 10 MB traces read in %.1f ms (median of %d; budget 250 ms)\n", read_phases,
              median, runs);
  // The phase count is part of the verdict, so a read that skipped phases cannot pass by being
  // fast. Exit code 1 covers both a wrong count and a missed budget, while 2 means the record
  // could not be built.
  return median <= 250.0 && read_phases == phases ? 0 : 1;
}
