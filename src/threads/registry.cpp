// The thread registry's reading and reloading.
#include "threads/registry.h"

#include <algorithm>
#include <map>
#include <set>

#include "threads/catalog.h"

namespace mq::threads::registry {

std::expected<std::vector<model::Thread>, CoreError> ThreadRegistry::list() const {
  auto guard = m_list_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  return m_threads;
}

std::expected<Reloaded, CoreError> ThreadRegistry::reload(const std::filesystem::path& dir) {
  auto loaded = catalog::load_all(dir);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  Reloaded reloaded{
      .threads = std::move(loaded->records), .changed = {}, .problems = std::move(loaded->broken)};

  auto list_guard = m_list_mutex.lock();
  if (!list_guard) return std::unexpected(std::move(list_guard.error()));
  reloaded.changed = changed_ids(m_threads, reloaded.threads);
  m_threads = reloaded.threads;
  auto problems_guard = m_problems_mutex.lock();
  if (!problems_guard) return std::unexpected(std::move(problems_guard.error()));
  m_problems = reloaded.problems;
  return reloaded;
}

std::vector<std::string> changed_ids(const std::vector<model::Thread>& previous,
                                     const std::vector<model::Thread>& fresh) {
  std::map<std::string_view, std::vector<const model::Thread*>> previous_by_id;
  for (const auto& thread : previous) previous_by_id[thread.id].push_back(&thread);
  std::set<std::string_view> fresh_ids;
  std::set<std::string> changed;
  for (const auto& thread : fresh) {
    fresh_ids.insert(thread.id);
    const auto it = previous_by_id.find(thread.id);
    const bool kept =
        it != previous_by_id.end() &&
        std::ranges::any_of(it->second, [&](const model::Thread* old) { return *old == thread; });
    if (!kept) changed.insert(thread.id);
  }
  for (const auto& thread : previous) {
    if (!fresh_ids.contains(thread.id)) changed.insert(thread.id);
  }
  return {changed.begin(), changed.end()};
}

}  // namespace mq::threads::registry
