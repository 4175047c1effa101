// Measures governance_model's cache hit (a walk of 3,000 model files and a copy of a 300-task
// model, written for the window) beside a miss, which runs the engine (the stand-in) again.
#include "governance/cache.h"
#include "governance/model/model.h"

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

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Both kinds together make the 3,000 files of the walk; state.json comes on top, which is why the
// report adds one.
constexpr int model_files = 1500;
constexpr int feature_files = 1500;
constexpr int features = 30;
constexpr int tasks_per_feature = 10;
constexpr int runs = 31;

void write(const fs::path& file, const std::string& content) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// The stand-in's state: 30 features of 10 tasks each.
std::string state() {
  // The JSON is put together by hand, with a comma before each element but the first, so the lists
  // have no trailing comma.
  std::string out = R"({"project":{"name":"bench"},"features":[)";
  for (int f = 0; f < features; ++f) {
    if (f > 0) out += ',';
    out += R"({"id":"F)" + std::to_string(f) + R"(","title":"Feature","status":"open","tasks":[)";
    for (int t = 0; t < tasks_per_feature; ++t) {
      if (t > 0) out += ',';
      // The id carries both indexes and is therefore unique over all features: f = 2, t = 3 gives
      // T2-3 on branch feat/T2-3.
      const std::string id = "T" + std::to_string(f) + "-" + std::to_string(t);
      out += R"({"id":")" + id + R"(","status":"todo","branch":"feat/)" + id +
             R"(","summary":"Do the thing","dependsOn":[],"ownsResources":["src/**"]})";
    }
    out += "]}";
  }
  return out + "]}";
}

double millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("mq-governance-bench-" + std::to_string(::getpid()));
  fs::remove_all(root);
  // The remainder spreads the files over 30 folders of 50 each, so the walk also has folders to
  // enter.
  for (int i = 0; i < model_files; ++i) write(root / "model" / ("d" + std::to_string(i % 30)) / ("m" + std::to_string(i) + ".yaml"), "x: 1\n");
  for (int i = 0; i < feature_files; ++i) write(root / "features" / ("f" + std::to_string(i % 30)) / ("t" + std::to_string(i) + ".md"), "# t\n");
  write(root / "model" / "state.json", state());
  const std::string path = std::string(MQ_SOURCE_DIR) + "/tests/standins:" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  ::setenv("PATH", path.c_str(), 1);

  // One cache serves all calls, and nothing writes to the tree after this point, so the entry
  // filled by the first call stays good for the rest.
  mq::governance::Cache cache;
  auto answer = [&] {
    auto model = cache.model(root);
    if (!model) {
      std::fprintf(stderr, "model failed: %s\n", model.error().to_string().c_str());
      std::exit(1);
    }
    return mq::governance::model::write_model(*model);
  };
  // The cache is still empty here, so this call is the miss. Its text is kept as the reference for
  // the hits.
  const auto miss_start = Clock::now();
  const auto first = answer();
  const double miss = millis(Clock::now() - miss_start);

  std::vector<double> hits;
  for (int i = 0; i < runs; ++i) {
    const auto start = Clock::now();
    // A hit must give the same text as the miss, byte for byte, or the benchmark ends with 1. The
    // comparison falls within the timed span.
    if (answer() != first) return 1;
    hits.push_back(millis(Clock::now() - start));
  }
  std::sort(hits.begin(), hits.end());
  std::printf("governance_model on %d model files, %d tasks (%zu bytes answered)\n", model_files + feature_files + 1,
              features * tasks_per_feature, first.size());
  std::printf("  miss (engine run): %.1f ms\n  hit median: %.2f ms (budget 20 ms)\n", miss, hits[hits.size() / 2]);
  fs::remove_all(root);
  // Exit code 2 means the median hit went over the budget, which keeps it apart from 1 for a
  // failed or differing answer.
  return hits[hits.size() / 2] <= 20.0 ? 0 : 2;
}
