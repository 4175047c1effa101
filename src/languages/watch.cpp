// The languages folder's watcher: every change in the folder counts, each quiet burst is one event.
#include "languages/watch.h"

#include "diagnostics/diagnostics.h"

namespace mq {

void WatchedLanguages::store(git::watcher::RootWatcher watcher) {
  std::optional<git::watcher::RootWatcher> previous(std::move(watcher));
  {
    std::lock_guard lock(m_mutex);
    m_watcher.swap(previous);
  }
}

}  // namespace mq

namespace mq::languages {

std::expected<git::watcher::RootWatcher, CoreError> start_watcher(const std::filesystem::path& folder,
                                                                  EmitChanged emit,
                                                                  const util::time::Clock* clock) {
  return git::watcher::RootWatcher::watch({
      .roots = {folder},
      .action =
          [emit = std::move(emit)](const git::watcher::Due&) {
            if (auto failed = emit()) diagnostics::warned("[ipc] languages_changed could not be emitted: " + *failed);
          },
      .clock = clock,
  });
}

}  // namespace mq::languages
