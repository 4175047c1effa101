// Measures worktrees_orphans_list through the dispatcher on a project with four worktree slots
// holding 100,000 small files (half of them under an ignored node_modules), and the slot size
// walk alone against `du -s` on the same slots.
#include "lib/testing/headless_app.h"
#include "util/process.h"
#include "worktrees/classify.h"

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

// Four slots of 12,500 tracked and 12,500 ignored files make the 100,000 files of the report.
constexpr int slots = 4;
constexpr int tracked_per_slot = 12'500;
constexpr int ignored_per_slot = 12'500;
constexpr int per_folder = 100;
constexpr double list_budget_ms = 3000;
constexpr double walk_budget_ratio = 1.5;
constexpr int walk_runs = 5;
constexpr int list_runs = 5;

void write(const stdfs::path& file, const std::string& content) {
  stdfs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// On success the program's stdout goes to out if the caller passed one; on failure out is left
// untouched.
bool run_ok(const std::string& program, std::vector<std::string> args, std::string* out = nullptr) {
  mq::util::process::Command command;
  command.program = program;
  command.args = std::move(args);
  auto output = mq::util::process::run(command);
  if (output && output->termination.exit_code == 0) {
    if (out != nullptr) *out = output->out;
    return true;
  }
  std::fprintf(stderr, "%s failed: %s\n", program.c_str(), output ? output->err.c_str() : "could not start");
  return false;
}

bool git_ok(const stdfs::path& repo, std::vector<std::string> args) {
  // Goes in front of the arguments because git accepts -C only before the subcommand.
  args.insert(args.begin(), {"-C", repo.string()});
  return run_ok("git", std::move(args));
}

// Integer division puts per_folder files in each subfolder: i = 250 lands in d2/f250.txt, and a
// count of 12,500 fills d0 to d124.
void fill(const stdfs::path& folder, int count) {
  for (int i = 0; i < count; ++i) {
    write(folder / ("d" + std::to_string(i / per_folder)) / ("f" + std::to_string(i) + ".txt"),
          "content " + std::to_string(i) + "\n");
  }
}

// The project root is itself the repository; its slots are checked out from it, then each gets
// its node_modules.
bool build_project(const stdfs::path& root) {
  if (!run_ok("git", {"init", "-q", "-b", "main", root.string()})) return false;
  write(root / ".morvaquentis" / "project.json", R"({"id":"bench","name":"proj"})");
  // Has to exist before add -A, so that the project folder and the slots stay out of the commit.
  // Being tracked itself, it is checked out into every slot and makes node_modules ignored there
  // too.
  write(root / ".gitignore", "node_modules/\n.worktrees/\n.morvaquentis/\n");
  // One less than the target, because .gitignore is the remaining tracked file: 12,499 + 1 =
  // 12,500 in each slot.
  fill(root / "src", tracked_per_slot - 1);
  if (!git_ok(root, {"add", "-A"}) || !git_ok(root, {"commit", "-q", "-m", "tree"})) return false;
  for (int slot = 0; slot < slots; ++slot) {
    const stdfs::path tree = root / ".worktrees" / "proj" / ("feat" + std::to_string(slot));
    // Each slot gets a branch of its own, since git refuses to check out one branch in two
    // worktrees at once.
    if (!git_ok(root, {"worktree", "add", "-q", tree.string(), "-b", "feat" + std::to_string(slot)})) return false;
    fill(tree / "node_modules", ignored_per_slot);
  }
  return true;
}

double millis(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

}  // namespace

int main() {
  const stdfs::path home = stdfs::temp_directory_path() / ("mq-orphans-bench-" + std::to_string(::getpid()));
  stdfs::remove_all(home);
  ::setenv("QUILLARET_HOME", home.c_str(), 1);
  ::setenv("MORVAQUENTIS_LOG", "off", 1);
  const stdfs::path root = home / "proj";
  if (!build_project(root)) return 1;
  int status = 0;
  {
    // Created only after both environment variables are set and the project is built. The
    // enclosing block destroys it before the size walk is timed and the folder removed.
    mq::lib::testing::HeadlessApp app;
    const std::string open = R"({"root":")" + root.string() + R"("})";
    if (!app.dispatch("project_open", open).resolved) {
      std::fprintf(stderr, "project_open failed\n");
      return 1;
    }
    // The first listing also pays for the page cache and git's index refresh of fresh checkouts.
    std::vector<double> times;
    for (int run = 0; run < list_runs; ++run) {
      const auto started = Clock::now();
      // The id is the one build_project wrote to project.json, so the two must change together.
      const auto answered = app.dispatch("worktrees_orphans_list", R"({"projectId":"bench"})");
      times.push_back(millis(Clock::now() - started));
      if (!answered.resolved) {
        std::fprintf(stderr, "worktrees_orphans_list failed: %s\n", answered.json.c_str());
        return 1;
      }
    }
    // Has to be read before the sort, which would put the fastest run in front instead of the
    // first.
    const double first_ms = times.front();
    std::ranges::sort(times);
    const double list_ms = times[times.size() / 2];
    std::printf("worktrees_orphans_list, %d slots, %d files: median %.0f ms of %d (first %.0f ms; budget %.0f ms)\n",
                slots, slots * (tracked_per_slot + ignored_per_slot), list_ms, list_runs, first_ms, list_budget_ms);
    // A missed budget only sets the exit code, so the size walk is still measured and the folder
    // still removed.
    if (list_ms > list_budget_ms) status = 2;
  }

  // All slots go to a single du process, to match our side, where one timed span covers the walk
  // of all four trees.
  std::vector<std::string> du_args = {"-s"};
  std::vector<stdfs::path> trees;
  for (int slot = 0; slot < slots; ++slot) {
    trees.push_back(root / ".worktrees" / "proj" / ("feat" + std::to_string(slot)));
    du_args.push_back(trees.back().string());
  }
  double walk_best = 0;
  double du_best = 0;
  std::uint64_t files = 0;
  for (int run = 0; run < walk_runs; ++run) {
    auto started = Clock::now();
    // Reset in each round, so the total printed is that of one walk and not the sum of five.
    files = 0;
    for (const auto& tree : trees) files += mq::worktrees::orphans::measure(tree).files;
    const double walk = millis(Clock::now() - started);
    started = Clock::now();
    // The du time includes starting the process and collecting its output.
    if (!run_ok("du", du_args)) return 1;
    const double du = millis(Clock::now() - started);
    // The first round seeds the minimum, because the initial 0 would otherwise win every
    // comparison. The best run is the one least disturbed by other load.
    walk_best = run == 0 ? walk : std::min(walk_best, walk);
    du_best = run == 0 ? du : std::min(du_best, du);
  }
  const double ratio = walk_best / du_best;
  std::printf("size walk of %llu files: %.0f ms; du -s: %.0f ms; ratio %.2f (budget %.1f)\n",
              static_cast<unsigned long long>(files), walk_best, du_best, ratio, walk_budget_ratio);
  // The limit itself still passes: 150 ms against 100 ms for du gives 1.5 and leaves the status
  // alone.
  if (ratio > walk_budget_ratio) status = 2;
  stdfs::remove_all(home);
  return status;
}
