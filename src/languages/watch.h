// The languages folder's watcher, and the shared slot that holds it for the life of the process.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "git/watcher.h"
#include "util/core_error.h"

namespace mq::lib {
class App;
}

namespace mq::languages {

// Broadcasts languages_changed; nothing on success, the shell's error text otherwise.
using EmitChanged = std::function<std::optional<std::string>()>;

// Watches `folder` recursively and calls `emit` once a burst of changes has been quiet for
// 400 ms; a failed emission is warned. `clock` may be null (the process's steady clock).
[[nodiscard]] std::expected<git::watcher::RootWatcher, CoreError> start_watcher(
    const std::filesystem::path& folder, EmitChanged emit, const util::time::Clock* clock = nullptr);

}  // namespace mq::languages

namespace mq {

// The shared slot of the languages folder's watcher, registered once at start-up.
// Thread-safe; the lock is held only to swap the watcher.
class WatchedLanguages {
 public:
  // Keeps `watcher`; the one held before is stopped (after the lock is released, since stopping
  // waits for its thread).
  void store(git::watcher::RootWatcher watcher);

 private:
  std::mutex m_mutex;
  // Guarded by m_mutex.
  std::optional<git::watcher::RootWatcher> m_watcher;
};

// Creates <engine home>/languages when missing and keeps its watcher in WatchedLanguages. Without
// a home, or when the folder cannot be made, nothing starts and nothing is said; a watcher that
// cannot start is warned about. Called once by the setup step.
void watch_languages(lib::App& app);

}  // namespace mq
