// Measures the status read behind git_status against plain `git status --porcelain` on a
// 10,000-file repository with changes of every kind, and the repository watcher's CPU time while
// that tree is idle.
#include "git/repo_watch.h"
#include "git/status.h"
#include "util/process.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Folder and file counts must stay at or above what build_tree hard-codes: it writes new.txt into
// dir0 to dir99 and changes files 0 and 1 of each folder, so fewer folders would shift those edits
// and create folders that were never committed.
constexpr int folders = 100;
constexpr int files_per_folder = 100;
// An odd number of samples leaves one true middle value for median: with 31, index 15 has 15
// samples on either side.
constexpr int runs = 31;
constexpr auto idle_period = std::chrono::seconds(5);

void write(const stdfs::path& file, const std::string& content) {
  stdfs::create_directories(file.parent_path());
  // The temporary stream is flushed and closed at the end of the statement, so a git command
  // started next sees the full content.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// The -C option makes git work in the given repository whatever the working directory of the
// benchmark is. It has to come before the subcommand held in args.
mq::util::process::Command git(const stdfs::path& repo, std::vector<std::string> args) {
  mq::util::process::Command command;
  command.program = "git";
  command.args = {"-C", repo.string()};
  command.args.insert(command.args.end(), args.begin(), args.end());
  return command;
}

// Tells two failures apart in its message: a git that ran and exited with an error shows its
// stderr, while one that yielded no output object is reported as not started.
bool git_ok(const stdfs::path& repo, std::vector<std::string> args) {
  auto output = mq::util::process::run(git(repo, std::move(args)));
  if (output && output->termination.exit_code == 0) return true;
  std::fprintf(stderr, "git failed: %s\n", output ? output->err.c_str() : "could not start");
  return false;
}

stdfs::path file_at(const stdfs::path& repo, int folder, int file) {
  return repo / ("dir" + std::to_string(folder)) / ("file" + std::to_string(file) + ".txt");
}

// 10,000 committed files, then 200 modified (50 of them staged), 20 deleted and 150 untracked
// (50 of them in a new folder).
bool build_tree(const stdfs::path& repo) {
  // Runs in the parent folder because the repository folder does not exist until git init creates
  // it, and -C needs an existing folder.
  if (!git_ok(repo.parent_path(), {"init", "-q", "-b", "main", repo.string()})) return false;
  for (int folder = 0; folder < folders; ++folder) {
    for (int file = 0; file < files_per_folder; ++file) {
      write(file_at(repo, folder, file), "line " + std::to_string(folder * 1000 + file) + "\n");
    }
  }
  if (!git_ok(repo, {"add", "-A"}) || !git_ok(repo, {"commit", "-q", "-m", "tree"})) return false;
  // The first 100 steps change file0 of every folder and the next 100 change file1; i = 150 gives
  // dir50/file1.txt.
  for (int i = 0; i < 200; ++i) write(file_at(repo, i % folders, i / folders), "changed\n");
  // Stages the first 50 of those changes, file0 in dir0 to dir49, which leaves the other 150
  // modified only in the working tree.
  for (int i = 0; i < 50; ++i) {
    if (!git_ok(repo, {"add", "--", file_at(repo, i % folders, i / folders).string()})) return false;
  }
  // Deletes the last file of dir0 to dir19, never one of the modified files, so the two kinds of
  // change do not overlap.
  for (int i = 0; i < 20; ++i) stdfs::remove(file_at(repo, i, files_per_folder - 1));
  for (int i = 0; i < 100; ++i) write(repo / ("dir" + std::to_string(i)) / "new.txt", "new\n");
  // By default git status shows a wholly untracked folder as one entry, so these 50 files add one
  // porcelain line, while each new.txt above adds its own.
  for (int i = 0; i < 50; ++i) write(repo / "fresh" / ("new" + std::to_string(i) + ".txt"), "new\n");
  return true;
}

double millis(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

// With RUSAGE_CHILDREN the kernel counts only children that have ended and been waited for. Both
// parts are turned into milliseconds: 1 s and 500,000 us make 1500.
double cpu_millis(int who) {
  rusage usage{};
  ::getrusage(who, &usage);
  const auto ms = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Takes a copy, so sorting leaves the caller's samples in their order. The list must not be empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// One timed run: wall time, and the CPU time of the git it started.
struct Timing {
  double wall = 0;
  double cpu = 0;
};

template <class Run>
Timing timed(Run run) {
  // The children's CPU total only grows, so the difference around the run is its share. The run
  // must wait for its git before it returns, or that time is missed.
  const double children = cpu_millis(RUSAGE_CHILDREN);
  const auto start = Clock::now();
  run();
  // Braced initializers are evaluated from left to right, so the wall clock stops before the CPU
  // time is read.
  return {millis(Clock::now() - start), cpu_millis(RUSAGE_CHILDREN) - children};
}

// The watcher over the tree, idle: its notifier and debounce threads are all that runs.
bool measure_idle_watcher(const stdfs::path& repo) {
  const auto setup_start = Clock::now();
  auto watcher = mq::git::watcher::RootWatcher::watch(
      mq::git::watcher::repository_options({repo}, [](const mq::git::watcher::Due&) {}));
  const double setup = millis(Clock::now() - setup_start);
  if (!watcher) {
    std::fprintf(stderr, "the watcher did not start: %s\n", watcher.error().to_string().c_str());
    return false;
  }
  // RUSAGE_SELF covers all threads of the process, so work on the watcher's threads counts even
  // though this thread sleeps. The watcher has to stay in scope until the second reading.
  const double idle_start = cpu_millis(RUSAGE_SELF);
  std::this_thread::sleep_for(idle_period);
  const double idle = cpu_millis(RUSAGE_SELF) - idle_start;
  // One percent of a core is 10 ms of CPU per second, hence the division by seconds * 10 below: 5
  // ms over 5 s is 0.1 %.
  const double seconds = std::chrono::duration<double>(idle_period).count();
  std::printf("git_watch: set-up %.1f ms; idle %.1f ms CPU over %.0f s (%.3f%% of one core)\n",
              setup, idle, seconds, idle / (seconds * 10.0));
  return true;
}

}  // namespace

int main() {
  // Reproducible git: no user or system configuration, a fixed identity.
  ::setenv("GIT_CONFIG_GLOBAL", "/dev/null", 1);
  ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
  ::setenv("GIT_AUTHOR_NAME", "Bench", 1);
  ::setenv("GIT_AUTHOR_EMAIL", "bench@example.invalid", 1);
  ::setenv("GIT_COMMITTER_NAME", "Bench", 1);
  ::setenv("GIT_COMMITTER_EMAIL", "bench@example.invalid", 1);

  const stdfs::path base = stdfs::temp_directory_path() / ("mq-bench-git-" + std::to_string(::getpid()));
  // Clears what an earlier process with the same id may have left, since git init on an old tree
  // would not give the expected counts.
  stdfs::remove_all(base);
  stdfs::create_directories(base);
  const stdfs::path repo = base / "repo";
  if (!build_tree(repo)) return 1;

  std::size_t staged = 0;
  std::size_t unstaged = 0;
  // A failed read aborts rather than returning, because a quick failure would otherwise enter the
  // samples as a fast run. The counts are overwritten each time, so the report shows those of the
  // last run.
  auto ours = [&] {
    auto status = mq::git::status::status(repo, "");
    if (!status) std::abort();
    staged = status->staged.size();
    unstaged = status->unstaged.size();
  };
  // Built once, outside the timed part, so the raw side pays only for running the command.
  const auto raw_command = git(repo, {"status", "--porcelain"});
  auto raw = [&] {
    auto output = mq::util::process::run(raw_command);
    if (!output || output->termination.exit_code != 0) std::abort();
  };
  // These rounds are not recorded; they keep the cost of cold caches out of the samples.
  for (int warm = 0; warm < 3; ++warm) {
    ours();
    raw();
  }
  // Interleaved, so that a change of machine load falls on both alike.
  std::vector<double> ours_wall, ours_cpu, raw_wall, raw_cpu;
  for (int run = 0; run < runs; ++run) {
    const Timing a = timed(ours);
    const Timing b = timed(raw);
    ours_wall.push_back(a.wall);
    ours_cpu.push_back(a.cpu);
    raw_wall.push_back(b.wall);
    raw_cpu.push_back(b.cpu);
  }
  std::printf(
      "git_status: %d files (%zu staged, %zu unstaged entries), median %.1f ms wall (git CPU %.1f "
      "ms); git status --porcelain median %.1f ms wall (git CPU %.1f ms); ratio %.3f wall, %.3f "
      "CPU (budget 1.10)\n",
      folders * files_per_folder, staged, unstaged, median(ours_wall), median(ours_cpu),
      median(raw_wall), median(raw_cpu), median(ours_wall) / median(raw_wall),
      median(ours_cpu) / median(raw_cpu));

  // Needs the tree still in place, so the removal comes after it. The exit code depends on the
  // watcher having started, not on the ratios printed above.
  const bool watched = measure_idle_watcher(repo);
  stdfs::remove_all(base);
  return watched ? 0 : 1;
}
