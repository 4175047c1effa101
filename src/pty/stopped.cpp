// The stop list.
#include "pty/stopped.h"

#include <mutex>

#include "paths/paths.h"
#include "pty/text_set_file.h"

namespace mq::stopped_sessions {
namespace {

constexpr pty::text_set_file::Shape shape{
    .key = "stopped", .expecting = "struct Stopped", .area = "[stopped]", .temp_stem = "stopped"};

// Two changes at once would both read the old set, and one would be lost.
std::mutex& changes() {
  // A local static is built on first use, in a thread-safe way, and is shared by the changes to
  // any path.
  static std::mutex lock;
  return lock;
}

// Loads, changes and saves under one lock. `apply` returns whether it altered the set; false ends
// in success without touching the file. A file that cannot be used loads as empty, so the next
// real change replaces its whole content.
template <class Change>
std::expected<void, CoreError> change(const std::filesystem::path& path, Change&& apply) {
  std::lock_guard guard(changes());
  Stopped set = load_from(path);
  if (!apply(set.stopped)) return {};
  return save(path, set);
}

}  // namespace

std::filesystem::path file() {
  auto home = paths::morvaquentis_home();
  return home ? *home / "stopped.json" : std::filesystem::path();
}

std::vector<std::string> list() {
  const auto path = file();
  // Without an application home there is nothing to read, and the load is not tried.
  if (path.empty()) return {};
  const Stopped set = load_from(path);
  return {set.stopped.begin(), set.stopped.end()};
}

Stopped load_from(const std::filesystem::path& path) { return Stopped{.stopped = pty::text_set_file::load(path, shape)}; }

std::expected<void, CoreError> save(const std::filesystem::path& path, const Stopped& set) {
  return pty::text_set_file::save(path, shape, set.stopped);
}

std::expected<void, CoreError> mark_in(const std::filesystem::path& path, std::string_view thread_id) {
  // emplace reports false for an id already in the set, which is what stops the write.
  return change(path, [&](std::set<std::string>& ids) { return ids.emplace(thread_id).second; });
}

std::expected<void, CoreError> clear_in(const std::filesystem::path& path, std::string_view thread_id) {
  // erase counts the removed ids: 0 for an unknown one, so clearing it leaves the file alone.
  return change(path, [&](std::set<std::string>& ids) { return ids.erase(std::string(thread_id)) > 0; });
}

}  // namespace mq::stopped_sessions
