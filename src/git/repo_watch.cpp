// The repository watcher behind git_watch.
#include "git/repo_watch.h"

#include "git/text.h"
#include "git/warn.h"
#include "util/result.h"

#include <fmt/format.h>

namespace mq::git::watcher {

// Starts a watcher over the given roots and only then swaps it into the shared slot, so the old
// one stays held until its successor exists. Each due root reaches the action, which emits one
// event, or two when governance files changed. A replaced or cleared watcher is moved out under
// the mutex and destroyed after its release.
std::optional<RootWatcher> WatchedRoots::replace(RootWatcher watcher) {
  std::lock_guard lock(m_mutex);
  std::optional<RootWatcher> old = std::move(m_watcher);
  m_watcher.emplace(std::move(watcher));
  return old;
}

void WatchedRoots::clear() {
  // Declared outside the inner block so its destructor, which waits for the debounce thread, runs
  // with the mutex free.
  std::optional<RootWatcher> old;
  {
    std::lock_guard lock(m_mutex);
    old = std::move(m_watcher);
    // A moved-from optional still holds a value, so the slot must be emptied explicitly.
    m_watcher.reset();
  }
}

WatchOptions repository_options(std::vector<std::filesystem::path> roots,
                                std::function<void(const Due&)> action) {
  return WatchOptions{
      .roots = std::move(roots),
      .counts = is_interesting,
      .flags = is_governance,
      .descends = repository_descends,
      .action = std::move(action),
      .clock = nullptr,
  };
}

std::expected<void, CoreError> git_watch(Emit emit, WatchedRoots& watched,
                                         const std::vector<std::string>& roots,
                                         GovernanceInvalidator invalidate) {
  std::vector<std::filesystem::path> paths(roots.begin(), roots.end());
  auto action = [emit = std::move(emit), invalidate = std::move(invalidate)](const Due& due) {
    const std::string root = text::decode(due.root.string());
    auto announce = [&](std::string_view event) {
      if (auto failed = emit(event, {{"root", root}})) {
        warned(fmt::format("[ipc] {} could not be emitted: {}", event, *failed));
      }
    };
    announce("git_status_changed");
    if (!due.flagged) return;
    // Comes before the event, so a window that reloads on hearing it does not get the stale model.
    if (invalidate) invalidate(root);
    announce("governance_changed");
  };
  MQ_ASSIGN_OR_RETURN(RootWatcher watcher,
                      RootWatcher::watch(repository_options(std::move(paths), std::move(action))));
  std::optional<RootWatcher> old = watched.replace(std::move(watcher));
  old.reset();  // outside the slot's lock
  return {};
}

}  // namespace mq::git::watcher
