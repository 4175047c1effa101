// The folder watcher shared by the repository, language and task watchers: recursive change
// notification over a list of roots, a path filter, and a debounce that reports each root once
// after it has been quiet for 400 ms.
#pragma once

#include "git/errors.h"
#include "util/time.h"

#include <chrono>
#include <condition_variable>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

namespace mq::git::watcher {

using TimePoint = util::time::SteadyTime;
// A question about a path relative to its root.
using PathFilter = std::function<bool(const std::filesystem::path& relative)>;

inline constexpr std::chrono::milliseconds tick{100};
inline constexpr std::chrono::milliseconds quiet{400};
// More distinct changed paths than this in one burst are reported as "the whole root changed".
inline constexpr std::size_t changed_paths_kept = 256;

// Repository rules: inside ".git" only the index and HEAD count.
[[nodiscard]] bool is_interesting(const std::filesystem::path& relative);
// The governance model's files: "model/…", "features/…" and the top "project-model.yaml".
[[nodiscard]] bool is_governance(const std::filesystem::path& relative);
// Which folders of a repository get a watch of their own: none below ".git" (objects and logs
// would spend thousands of watches on changes that never count).
[[nodiscard]] bool repository_descends(const std::filesystem::path& relative);

// One root whose burst of changes is over.
struct Due {
  std::filesystem::path root;  // as the creator gave it
  bool flagged = false;        // some change of the burst passed the flag filter
  // Changed paths relative to the root, sorted; an empty path means the root itself or
  // "anything may have changed" (a lost event queue, or too many paths to keep).
  std::vector<std::filesystem::path> changed;
};

// The debounce bookkeeping, without threads: changes are charged to the first root holding them
// and roots fall due after `quiet`. Thread-safe; the lock is held only to record or collect.
class Debouncer {
 public:
  Debouncer(std::vector<std::filesystem::path> roots, PathFilter counts, PathFilter flags);

  // Charges an absolute changed path; paths under no root, or not counted, are dropped.
  void record(const std::filesystem::path& changed, TimePoint now);
  // Every root changed (the notifier lost events).
  void record_everything(TimePoint now);
  // Removes and returns the roots whose last change is at least `quiet` before `now`.
  [[nodiscard]] std::vector<Due> take_due(TimePoint now);
  // Blocks until some root has a change pending or a stop is requested; false on a stop. The
  // debounce thread sleeps here, so an idle watcher costs no wake-ups at all.
  [[nodiscard]] bool wait_for_pending(std::stop_token stop);

 private:
  struct Pending {
    TimePoint last;
    bool flagged = false;
    bool everything = false;
    std::set<std::filesystem::path> changed;
  };
  void note(const std::filesystem::path& root, const std::filesystem::path& relative, bool flagged,
            TimePoint now);

  const std::vector<std::filesystem::path> m_roots;
  const PathFilter m_counts;
  const PathFilter m_flags;

  std::mutex m_mutex;
  // Guarded by m_mutex. Keyed by the root's text as given.
  std::map<std::string, Pending> m_pending;
  // Signalled when a change is noted.
  std::condition_variable_any m_noted;
};

struct WatchOptions {
  std::vector<std::filesystem::path> roots;  // order decides which root a change is charged to
  PathFilter counts;                         // empty: every change counts
  PathFilter flags;                          // empty: nothing is flagged
  PathFilter descends;                       // empty: every subfolder is watched
  // Runs on the watcher's debounce thread, once per due root, with no lock held.
  std::function<void(const Due&)> action;
  // The monotonic clock the debounce reads; null: the process's steady clock. Must outlive the
  // watcher.
  const util::time::Clock* clock = nullptr;
};

class InotifyStream;

// Watches its roots recursively (new subfolders as they appear) until it is destroyed. The
// destructor stops the notifier, then the debounce thread, waiting for an action that is running
// to finish; reports still pending are dropped. Not copyable; movable.
class RootWatcher {
 public:
  // Fails with gitError "could not start the watcher: …", "could not watch {root}: …" or
  // "could not start the debouncer: …"; nothing keeps running then.
  [[nodiscard]] static std::expected<RootWatcher, CoreError> watch(WatchOptions options);

  RootWatcher(RootWatcher&&) noexcept;
  RootWatcher& operator=(RootWatcher&&) noexcept;
  ~RootWatcher();

 private:
  struct Running;
  explicit RootWatcher(std::unique_ptr<Running> running);
  std::unique_ptr<Running> m_running;
};

}  // namespace mq::git::watcher
