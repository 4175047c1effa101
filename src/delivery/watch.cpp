// The tasks watcher.
#include "delivery/watch.h"

#include <system_error>

#include "delivery/deliver.h"
#include "diagnostics/diagnostics.h"
#include "lib/event_switch.h"
#include "lib/payloads.h"
#include "tasks/store.h"
#include "util/fs.h"

namespace mq {

// Watches the tasks folder and turns its changes into events and deliveries. watch_tasks creates
// the folder, starts a watcher on it and hands that watcher to WatchedTasks, whose slot owns it
// from then on. Each due burst runs scan_tasks, which goes through the whole folder and not just
// what changed. store swaps the new watcher in under the lock; the old one is destroyed with
// `previous`, which is declared outside the locked block and so outlives the lock.
void WatchedTasks::store(git::watcher::RootWatcher watcher) {
  std::optional<git::watcher::RootWatcher> previous(std::move(watcher));
  {
    std::lock_guard lock(m_mutex);
    m_watcher.swap(previous);
  }
}

namespace tasks {

void scan_tasks(lib::App& app, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return;
  for (auto entry = entries; entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    if (error) return;
    const auto path = entry->path();
    if (auto thread_id = thread_of(path)) {
      if (auto failed = app.emit("thread_tasks_changed",
                                 nlohmann::ordered_json(lib::ThreadTasksChangedPayload{.thread_id = *thread_id}))) {
        diagnostics::warned("[ipc] thread_tasks_changed could not be emitted: " + *failed);
      }
      // Runs after the event whether or not it could be emitted, so a failed emit does not cost
      // the thread its delivery.
      delivery::deliver_pending(app, *thread_id);
    } else if (path.filename() == "app.jsonl") {
      if (auto failed = app.emit("tasks_changed", nullptr)) {
        diagnostics::warned("[ipc] tasks_changed could not be emitted: " + *failed);
      }
    }
  }
}

void watch_tasks(lib::App& app) {
  const auto folder = tasks_dir();
  if (!folder) return;
  if (!util::fs::create_folders(*folder)) return;
  auto watcher = git::watcher::RootWatcher::watch({
      .roots = {*folder},
      // After the exit clean-up has turned session events off, a late scan types and emits nothing.
      .action = [&app, folder = *folder](const git::watcher::Due&) {
        lib::events::run_if_on([&] { scan_tasks(app, folder); });
      },
  });
  if (!watcher) {
    diagnostics::warned("[tasks] could not watch the task registers: " + watcher.error().to_string());
    return;
  }
  app.get<WatchedTasks>().store(std::move(*watcher));
}

}  // namespace tasks

}  // namespace mq
