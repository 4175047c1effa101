// The thread registry: the one copy in memory of the thread records, with the unreadable record
// files of the last reload. Registered empty as shared state; start-up fills it with `reload`.
#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "threads/model.h"
#include "threads/poisonable_mutex.h"
#include "util/core_error.h"

namespace mq::threads::registry {

// What a reload gives back.
struct Reloaded {
  std::vector<model::Thread> threads;      // as loaded, in list order
  std::vector<std::string> changed;        // ids added, changed or removed; sorted, no repeats
  std::vector<mq::catalog::Broken> problems;  // the unreadable files, as loaded
};

// Any thread may call every operation. Two locks, each reported as `poisoned` once a holder left
// it by an exception: the list, then the problems; where both are held they are taken in that
// order. No file is read while a lock is held.
class ThreadRegistry {
 public:
  // A copy of every record, in list order (creation time, then id, as last loaded).
  [[nodiscard]] std::expected<std::vector<model::Thread>, CoreError> list() const;

  // Reads `dir` (the thread folder of the engine home) and replaces the list and the problems
  // with what it holds. Errors: those of the loading (nothing replaced); `poisoned` for the list
  // lock (nothing replaced) or for the problems lock (the list already replaced).
  [[nodiscard]] std::expected<Reloaded, CoreError> reload(const std::filesystem::path& dir);

  // The number of thread deletions under way: none until threads can be deleted.
  [[nodiscard]] std::size_t pending_deletions() const { return 0; }

 private:
  mutable PoisonableMutex m_list_mutex;
  // Guarded by m_list_mutex.
  std::vector<model::Thread> m_threads;

  mutable PoisonableMutex m_problems_mutex;
  // Guarded by m_problems_mutex.
  std::vector<mq::catalog::Broken> m_problems;
};

// The ids of `fresh` that `previous` holds no equal record of (kept keys included), and the ids
// of `previous` that `fresh` lacks; sorted byte by byte, without repeats.
[[nodiscard]] std::vector<std::string> changed_ids(const std::vector<model::Thread>& previous,
                                                   const std::vector<model::Thread>& fresh);

}  // namespace mq::threads::registry
