// The tasks folder's watcher: after each quiet burst of changes it announces the general list and
// every register, and offers each register's thread a delivery.
#pragma once

#include <mutex>
#include <optional>

#include "git/watcher.h"
#include "lib/app.h"

namespace mq {

// The shared slot of the tasks folder's watcher, registered once at start-up. The lock is held
// only to swap the watcher.
class WatchedTasks {
 public:
  // Keeps `watcher`; the one held before is stopped after the lock is released.
  void store(git::watcher::RootWatcher watcher);

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::optional<git::watcher::RootWatcher> m_watcher;
};

namespace tasks {

// Creates the tasks folder and watches it; without a home or a folder nothing starts, silently;
// a watcher that cannot start is warned. Scans and their deliveries run on the watcher's
// debounce thread. Called once by the setup step.
void watch_tasks(lib::App& app);

// One scan of the folder: thread_tasks_changed and a delivery for each register, tasks_changed
// for the general list.
void scan_tasks(lib::App& app, const std::filesystem::path& folder);

}  // namespace tasks

}  // namespace mq
