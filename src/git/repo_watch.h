// The repository watcher of the window: one watcher over the roots the window shows, replaced as
// a whole by each git_watch, telling the window which root changed.
#pragma once

#include "git/watcher.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mq::git::watcher {

// Forgets the cached governance model of exactly this root text.
using GovernanceInvalidator = std::function<void(const std::string& root)>;
// Broadcasts one event to the window from any thread (the application's emit): nothing on
// success, the shell's reason when the event could not be sent.
using Emit = std::function<std::optional<std::string>(std::string_view event,
                                                      nlohmann::ordered_json payload)>;

// The slot that keeps the repository watcher (shared state, registered once, empty at first).
class WatchedRoots {
 public:
  // Stores the new watcher and hands back the old one, so the caller drops it after the lock is
  // released (dropping waits for its debounce thread).
  [[nodiscard]] std::optional<RootWatcher> replace(RootWatcher watcher);
  // Drops the held watcher, if any.
  void clear();

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::optional<RootWatcher> m_watcher;
};

// Replaces the watcher held in `watched` by one over `roots` (an empty list: one that watches
// nothing). For each root quiet for 400 ms after a change that counts, it emits
// git_status_changed {"root"}, and when governance files changed also invalidates the root's
// cached model (when `invalidate` is given) and emits governance_changed {"root"}; a failed
// emission is warned ("[ipc] … could not be emitted: …") and the watcher goes on. On a set-up
// failure (gitError) the watcher already held keeps running. What `emit` reaches must outlive the
// watcher. Any thread except a watcher's own.
[[nodiscard]] std::expected<void, CoreError> git_watch(Emit emit, WatchedRoots& watched,
                                                       const std::vector<std::string>& roots,
                                                       GovernanceInvalidator invalidate);

// The options of a repository watcher with the given action (the repository path rules).
[[nodiscard]] WatchOptions repository_options(std::vector<std::filesystem::path> roots,
                                              std::function<void(const Due&)> action);

}  // namespace mq::git::watcher

namespace mq {
// The shared state that keeps the window's repository watcher.
using WatchedRoots = git::watcher::WatchedRoots;
}  // namespace mq
