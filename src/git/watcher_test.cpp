// Tests of the folder watcher: path rules, debounce on a fake clock, and real notification.
#include "git/repo_watch.h"
#include "git/watcher.h"

#include "git/test_repo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <thread>

namespace mq::git::watcher {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;
using testing::write_file;

// Tests the watcher in layers: the path rules, the debounce with time points supplied by the test,
// real watchers on temporary folders, and git_watch with an emitter that records events. Real
// reports arrive on another thread, so Reports and RecordingEmitter gather them under a mutex and
// let the test wait on a condition variable. Where a test expects nothing more to arrive, it
// sleeps 700 ms, longer than the 400 ms quiet period plus one 100 ms tick.
TEST(PathRules, InterestingAndGovernance) {
  struct Case {
    std::string_view name;
    std::string relative;
    bool interesting;
    bool governance;
  };
  const Case cases[] = {
      {"the root itself", "", true, false},
      {"a source file", "src/a.cpp", true, false},
      {"git index", ".git/index", true, false},
      {"git HEAD", ".git/HEAD", true, false},
      {"index lock", ".git/index.lock", false, false},
      {"refs", ".git/refs/heads/main", false, false},
      {"objects", ".git/objects/ab/cdef", false, false},
      {"the .git entry alone", ".git", false, false},
      {"model folder", "model", true, true},
      {"inside features", "features/f1/spec.md", true, true},
      {"top project model", "project-model.yaml", true, true},
      {"nested project model", "sub/project-model.yaml", true, false},
      {"folder only starting with model", "models/x", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_interesting(c.relative), c.interesting);
    EXPECT_EQ(is_governance(c.relative), c.governance);
  }
}

// The .git folder itself needs a watch because the index and HEAD lie directly in it; the folders
// below it get none.
TEST(PathRules, RepositoryWatchStopsAtTheGitFolder) {
  EXPECT_TRUE(repository_descends("src"));
  EXPECT_TRUE(repository_descends(".git"));
  EXPECT_FALSE(repository_descends(".git/objects"));
}

// The first filter decides what counts, the second what raises the flag. The object is built
// straight in the caller's variable, as its mutex allows neither copy nor move.
Debouncer repository_debouncer(std::vector<std::filesystem::path> roots) {
  return Debouncer(std::move(roots), is_interesting, is_governance);
}

TEST(Debounce, ReportsOnceAfterQuietPeriod) {
  Debouncer debouncer = repository_debouncer({"/w/a"});
  const TimePoint t0{};
  // Twenty saves 100 ms apart: nothing is due until 400 ms after the last one.
  for (int i = 0; i < 20; ++i) {
    const TimePoint now = t0 + i * 100ms;
    debouncer.record("/w/a/file.txt", now);
    EXPECT_TRUE(debouncer.take_due(now + 50ms).empty());
  }
  // The last save has i = 19, so its stamp is 19 * 100 = 1900 ms.
  const TimePoint last = t0 + 1900ms;
  // The limit is inclusive: 399 ms of silence is too short and 400 ms is enough.
  EXPECT_TRUE(debouncer.take_due(last + 399ms).empty());
  const auto due = debouncer.take_due(last + 400ms);
  ASSERT_EQ(due.size(), 1u);
  EXPECT_EQ(due[0].root, "/w/a");
  EXPECT_FALSE(due[0].flagged);
  EXPECT_EQ(due[0].changed, (std::vector<std::filesystem::path>{"file.txt"}));
  // Taking a root removes its burst, so it is not reported again without a new change.
  EXPECT_TRUE(debouncer.take_due(last + 5s).empty());
}

// Five changes leave two roots due. "/w/outer/inner" gets nothing although it is the closer match,
// and "/w/bc/z" shows that roots match by whole components, not by leading text.
TEST(Debounce, ChargesTheFirstRootAndKeepsTheGovernanceFlag) {
  Debouncer debouncer = repository_debouncer({"/w/outer", "/w/outer/inner", "/w/b"});
  const TimePoint t0{};
  debouncer.record("/w/outer/inner/x", t0);     // charged to the outer root, listed first
  debouncer.record("/w/b/model/m.yaml", t0);    // governance
  debouncer.record("/w/b/src/y", t0 + 100ms);   // flag stays
  debouncer.record("/w/bc/z", t0);              // under no root
  debouncer.record("/w/b/.git/objects/aa", t0); // does not count
  auto due = debouncer.take_due(t0 + 1s);
  // Sorted so that the indexes below do not depend on the order in which roots are returned.
  std::ranges::sort(due, {}, &Due::root);
  ASSERT_EQ(due.size(), 2u);
  EXPECT_EQ(due[0].root, "/w/b");
  EXPECT_TRUE(due[0].flagged);
  EXPECT_EQ(due[1].root, "/w/outer");
  EXPECT_FALSE(due[1].flagged);
  EXPECT_EQ(due[1].changed, (std::vector<std::filesystem::path>{"inner/x"}));
}

TEST(Debounce, OverflowAndTooManyPathsMeanEverything) {
  Debouncer debouncer = repository_debouncer({"/w/a", "/w/b"});
  const TimePoint t0{};
  // The inclusive bound records 257 distinct paths, one more than the 256 kept.
  for (std::size_t i = 0; i <= changed_paths_kept; ++i) {
    debouncer.record("/w/a/f" + std::to_string(i), t0);
  }
  // This marks both roots, so "/w/b" falls due without a change of its own.
  debouncer.record_everything(t0);
  auto due = debouncer.take_due(t0 + 1s);
  ASSERT_EQ(due.size(), 2u);
  for (const Due& entry : due) {
    EXPECT_EQ(entry.changed, (std::vector<std::filesystem::path>{""}));
    // Flagged although no recorded path is a governance file: when anything may have changed, such
    // a file may have too.
    EXPECT_TRUE(entry.flagged);
  }
}

// A stamp later than `now` gives a negative age, here -1 s, which must count as not yet quiet. The
// change stays pending and falls due 400 ms after its own stamp.
TEST(Debounce, ChangeStampedAfterNowIsNotDue) {
  Debouncer debouncer = repository_debouncer({"/w/a"});
  const TimePoint t0 = TimePoint{} + 10s;
  debouncer.record("/w/a/x", t0);
  EXPECT_TRUE(debouncer.take_due(t0 - 1s).empty());
  EXPECT_EQ(debouncer.take_due(t0 + 400ms).size(), 1u);
}

// Collects the reports of a real watcher.
struct Reports {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<Due> due;  // Guarded by mutex.

  void add(const Due& entry) {
    {
      std::lock_guard lock(mutex);
      due.push_back(entry);
    }
    // Called after the lock is released, so a woken waiter does not run straight into a held
    // mutex.
    arrived.notify_all();
  }
  // Returns false when the limit passes first. The predicate also accepts reports that arrived
  // before the wait began.
  bool wait_for_count(std::size_t count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex);
    return arrived.wait_for(lock, limit, [&] { return due.size() >= count; });
  }
};

TEST(RootWatcher, ReportsChangesInNewSubfoldersAfterTheQuietPeriod) {
  TempDir dir;
  // Declared before the watcher and so destroyed after it: the action holds a reference, and the
  // watcher's destructor waits for a running action.
  Reports reports;
  auto watcher = RootWatcher::watch(repository_options({dir.path()}, [&](const Due& due) {
    reports.add(due);
  }));
  ASSERT_TRUE(watcher) << watcher.error().to_string();
  const auto start = std::chrono::steady_clock::now();
  // "deeper" may exist before "new" has a watch, in which case it is found by listing the new
  // folder.
  std::filesystem::create_directories(dir.path() / "new" / "deeper");
  // Leaves time for the new watches, yet stays well below 400 ms so that the write joins the same
  // burst.
  std::this_thread::sleep_for(50ms);
  write_file(dir.path() / "new" / "deeper" / "file.txt", "x");
  ASSERT_TRUE(reports.wait_for_count(1, 5s));
  // The last change comes after `start`, so a report sooner than 400 ms would break the quiet
  // period.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 400ms);
  std::this_thread::sleep_for(700ms);
  {
    std::lock_guard lock(reports.mutex);
    ASSERT_EQ(reports.due.size(), 1u);
    EXPECT_EQ(reports.due[0].root, dir.path());
  }
  // Later changes deep in the new folder are seen: it got a watch of its own.
  write_file(dir.path() / "new" / "deeper" / "file.txt", "y");
  ASSERT_TRUE(reports.wait_for_count(2, 5s));
  std::lock_guard lock(reports.mutex);
  // Only the second write is listed, because the first report took its own paths with it.
  EXPECT_EQ(reports.due[1].changed,
            (std::vector<std::filesystem::path>{"new/deeper/file.txt"}));
}

// A steady clock that counts how often it is read: each debounce pass reads it once.
class CountingClock final : public util::time::Clock {
 public:
  [[nodiscard]] util::time::SteadyTime now() const override {
    ++m_reads;
    return std::chrono::steady_clock::now();
  }
  int reads() const { return m_reads.load(); }

 private:
  // Atomic because the watcher's threads count while the test reads the total; mutable because
  // now() is const.
  mutable std::atomic<int> m_reads{0};
};

TEST(RootWatcher, SleepsWhileNothingChanges) {
  TempDir dir;
  Reports reports;
  CountingClock clock;
  WatchOptions options = repository_options({dir.path()}, [&](const Due& due) { reports.add(due); });
  options.clock = &clock;
  auto watcher = RootWatcher::watch(std::move(options));
  ASSERT_TRUE(watcher) << watcher.error().to_string();
  // Several ticks with nothing changed: the debounce thread made no pass.
  std::this_thread::sleep_for(450ms);
  // Zero also means that no change was stamped, since the notifier's callback reads the same
  // clock.
  EXPECT_EQ(clock.reads(), 0);
  // A change wakes it, it reports once quiet, and then it sleeps again.
  write_file(dir.path() / "x", "1");
  ASSERT_TRUE(reports.wait_for_count(1, 5s));
  // Longer than one tick, so the pass that made the report can finish before the count is taken.
  std::this_thread::sleep_for(150ms);
  const int after_report = clock.reads();
  std::this_thread::sleep_for(450ms);
  EXPECT_EQ(clock.reads(), after_report);
}

TEST(RootWatcher, MissingRootFailsToWatch) {
  TempDir dir;
  const auto missing = dir.path() / "missing";
  auto watcher = RootWatcher::watch(repository_options({missing}, nullptr));
  ASSERT_FALSE(watcher);
  // Only the start is compared, as the system's own reason follows it.
  EXPECT_TRUE(watcher.error().to_string().starts_with("git error: could not watch " + missing.string() + ": "))
      << watcher.error().to_string();
}

TEST(RootWatcher, StopsReportingOnceDropped) {
  TempDir dir;
  Reports reports;
  {
    auto watcher = RootWatcher::watch(repository_options({dir.path()}, [&](const Due& due) {
      reports.add(due);
    }));
    ASSERT_TRUE(watcher);
    // The watcher is destroyed right after this write, long before 400 ms of quiet, so the pending
    // report must be dropped.
    write_file(dir.path() / "x", "1");
  }
  std::this_thread::sleep_for(700ms);
  std::lock_guard lock(reports.mutex);
  EXPECT_TRUE(reports.due.empty());
}


// Records the events the watcher emits; while `refusing` is set, emissions fail unrecorded.
class RecordingEmitter {
 public:
  Emit emit() {
    // The callback captures `this`, so the emitter must outlive whoever calls it. A returned text
    // means failure, an empty optional success.
    return [this](std::string_view event, nlohmann::ordered_json payload) -> std::optional<std::string> {
      {
        std::lock_guard lock(m_mutex);
        if (m_refusing) {
          ++m_refused;
          return "the window is gone";
        }
        m_events.push_back(std::string(event) + " " + payload.dump());
      }
      m_arrived.notify_all();
      return std::nullopt;
    };
  }
  void refuse(bool refusing) {
    std::lock_guard lock(m_mutex);
    m_refusing = refusing;
  }
  int refused() {
    std::lock_guard lock(m_mutex);
    return m_refused;
  }

  // Waits at most 5 s and then returns whatever has arrived, perhaps fewer than `count`, so
  // callers check the size. The list is never cleared and holds all recorded events so far.
  std::vector<std::string> wait_for(std::size_t count) {
    std::unique_lock lock(m_mutex);
    m_arrived.wait_for(lock, 5s, [&] { return m_events.size() >= count; });
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_arrived;
  // Guarded by m_mutex.
  std::vector<std::string> m_events;
  bool m_refusing = false;
  int m_refused = 0;
};

TEST(GitWatch, EmitsStatusThenGovernanceAndInvalidatesTheModel) {
  TempDir dir;
  RecordingEmitter emitter;
  WatchedRoots watched;
  std::mutex invalidated_mutex;
  std::vector<std::string> invalidated;
  const std::string root = dir.path().string();
  ASSERT_TRUE(git_watch(emitter.emit(), watched, {root}, [&](const std::string& r) {
    std::lock_guard lock(invalidated_mutex);
    invalidated.push_back(r);
  }));
  // A path below "model" is both interesting and governance, so this one write accounts for both
  // events.
  write_file(dir.path() / "model" / "m.yaml", "x");
  const auto events = emitter.wait_for(2);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "git_status_changed {\"root\":\"" + root + "\"}");
  EXPECT_EQ(events[1], "governance_changed {\"root\":\"" + root + "\"}");
  std::lock_guard lock(invalidated_mutex);
  // Read without a further wait, so the model must be invalidated before the second event is
  // recorded.
  EXPECT_EQ(invalidated, (std::vector<std::string>{root}));
}

TEST(GitWatch, FailedSetUpKeepsThePreviousWatcherAndEmptyListStopsIt) {
  TempDir dir;
  RecordingEmitter emitter;
  WatchedRoots watched;
  const std::string root = dir.path().string();
  ASSERT_TRUE(git_watch(emitter.emit(), watched, {root}, nullptr));
  EXPECT_FALSE(git_watch(emitter.emit(), watched, {root + "/missing"}, nullptr));
  // Reported only if the first watcher survived the failed call.
  write_file(dir.path() / "a", "1");
  EXPECT_EQ(emitter.wait_for(1).size(), 1u);

  ASSERT_TRUE(git_watch(emitter.emit(), watched, {}, nullptr));
  write_file(dir.path() / "b", "1");
  std::this_thread::sleep_for(700ms);
  // The earlier event already satisfies the wait; a report for "b" would make the size two.
  EXPECT_EQ(emitter.wait_for(1).size(), 1u);
}

TEST(GitWatch, AFailedEmissionIsWarnedAndTheWatcherGoesOn) {
  TempDir dir;
  RecordingEmitter emitter;
  WatchedRoots watched;
  emitter.refuse(true);
  ASSERT_TRUE(git_watch(emitter.emit(), watched, {dir.path().string()}, nullptr));
  write_file(dir.path() / "a", "1");
  std::this_thread::sleep_for(700ms);
  // Exactly one refusal shows that the failed event is not sent again.
  EXPECT_EQ(emitter.refused(), 1);
  emitter.refuse(false);
  write_file(dir.path() / "b", "1");
  // Refused events are not recorded, so the single entry comes from "b" and shows that the watcher
  // still runs.
  EXPECT_EQ(emitter.wait_for(1).size(), 1u);
}

}  // namespace
}  // namespace mq::git::watcher
