// Path rules and debounce bookkeeping of the folder watcher.
#include "git/watcher.h"

#include "git/path_key.h"

namespace mq::git::watcher {
namespace {

// An empty path has no first component to dereference, so it comes back as an empty path, which
// is_governance then rejects.
std::filesystem::path first_of(const std::filesystem::path& relative) {
  return relative.empty() ? std::filesystem::path() : *relative.begin();
}

}  // namespace

// An empty path is the root itself and counts. Inside ".git" only the second component decides:
// ".git/HEAD" passes, while ".git/index.lock" and ".git/refs/heads/main" do not.
bool is_interesting(const std::filesystem::path& relative) {
  if (relative.empty()) return true;
  auto part = relative.begin();
  if (*part != ".git") return true;
  ++part;
  if (part == relative.end()) return false;
  return *part == "index" || *part == "HEAD";
}

bool is_governance(const std::filesystem::path& relative) {
  const std::filesystem::path first = first_of(relative);
  if (first.empty()) return false;
  if (first == "model" || first == "features") return true;
  // The file must be the sole component, so "project-model.yaml/x" and "sub/project-model.yaml"
  // both fail, unlike the two folders above, which match at any depth beneath them.
  return first == "project-model.yaml" && std::next(relative.begin()) == relative.end();
}

// ".git" itself gives true and ".git/objects" gives false, so the folder is entered but nothing
// below it is.
bool repository_descends(const std::filesystem::path& relative) {
  auto part = relative.begin();
  if (part == relative.end() || *part != ".git") return true;
  return std::next(part) == relative.end();
}

Debouncer::Debouncer(std::vector<std::filesystem::path> roots, PathFilter counts, PathFilter flags)
    : m_roots(std::move(roots)), m_counts(std::move(counts)), m_flags(std::move(flags)) {}

void Debouncer::record(const std::filesystem::path& changed, TimePoint now) {
  for (const auto& root : m_roots) {
    std::filesystem::path relative;
    if (!worktree::lies_under(changed, root, &relative)) continue;
    // Only the first root in the list holding the path is charged.
    if (m_counts && !m_counts(relative)) return;
    const bool flagged = m_flags && m_flags(relative);
    note(root, relative, flagged, now);
    return;
  }
}

void Debouncer::record_everything(TimePoint now) {
  // Lost events may have touched flagged paths too.
  for (const auto& root : m_roots) note(root, {}, static_cast<bool>(m_flags), now);
}

void Debouncer::note(const std::filesystem::path& root, const std::filesystem::path& relative,
                     bool flagged, TimePoint now) {
  std::lock_guard lock(m_mutex);
  // Notifying before the entry exists works because the lock is still held: a woken waiter cannot
  // test m_pending until this function returns.
  m_noted.notify_all();
  Pending& pending = m_pending[root.string()];
  pending.last = now;
  // One flagged change keeps the whole batch flagged until take_due removes it.
  pending.flagged = pending.flagged || flagged;
  if (relative.empty()) pending.everything = true;
  if (pending.everything) return;
  pending.changed.insert(relative);
  // Past the limit the single paths are dropped and the root is treated as wholly changed, which
  // bounds memory during a burst.
  if (pending.changed.size() > changed_paths_kept) {
    pending.everything = true;
    pending.changed.clear();
  }
}

// True means something is pending, not that it is due; take_due still decides by age. False means
// a stop was requested while nothing was pending.
bool Debouncer::wait_for_pending(std::stop_token stop) {
  std::unique_lock lock(m_mutex);
  return m_noted.wait(lock, stop, [this] { return !m_pending.empty(); });
}

std::vector<Due> Debouncer::take_due(TimePoint now) {
  std::vector<Due> due;
  std::lock_guard lock(m_mutex);
  for (auto it = m_pending.begin(); it != m_pending.end();) {
    // A change stamped after `now` counts as 0 ms old.
    const auto age = now > it->second.last ? now - it->second.last : TimePoint::duration::zero();
    // Each new change resets `last`, so a root that keeps changing is held back until it has been
    // still for `quiet`.
    if (age < quiet) {
      ++it;
      continue;
    }
    Due entry{.root = it->first, .flagged = it->second.flagged, .changed = {}};
    if (it->second.everything) {
      // A single empty path tells the receiver that the whole root changed, matching the marker
      // used in note().
      entry.changed.emplace_back();
    } else {
      entry.changed.assign(it->second.changed.begin(), it->second.changed.end());
    }
    due.push_back(std::move(entry));
    it = m_pending.erase(it);
  }
  return due;
}

}  // namespace mq::git::watcher
