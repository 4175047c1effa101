// The sets of ids whose deletion job is queued or running (developments, projects' orphan
// removals), and the guard that frees one id when the job that holds it ends.
#pragma once

#include <expected>
#include <functional>
#include <set>
#include <string>

#include "util/core_error.h"
#include "util/poisonable_mutex.h"

namespace mq::developments {

// `Already` makes the error of an id that is reserved already. Any thread; one lock, held only
// for the set's own change.
template <CoreError (*Already)(std::string)>
class Reservations {
 public:
  // poisoned; the "already" error carrying the id.
  [[nodiscard]] std::expected<void, CoreError> reserve(const std::string& id) {
    auto guard = m_mutex.lock();
    if (!guard) return std::unexpected(std::move(guard.error()));
    if (!m_ids.insert(id).second) return std::unexpected(Already(id));
    return {};
  }
  // Never fails; a poisoned lock leaves the set as it is.
  void release(const std::string& id) {
    auto guard = m_mutex.lock();
    if (!guard) return;
    m_ids.erase(id);
  }

 private:
  util::PoisonableMutex m_mutex;
  // Guarded by m_mutex.
  std::set<std::string, std::less<>> m_ids;
};

// Holds one reserved id and releases it when released or dropped, also while unwinding.
template <class Set>
class ReservedId {
 public:
  ReservedId(Set& set, std::string id) : m_set(&set), m_id(std::move(id)) {}
  ReservedId(const ReservedId&) = delete;
  ReservedId& operator=(const ReservedId&) = delete;
  ~ReservedId() { release(); }
  void release() {
    if (m_set != nullptr) m_set->release(m_id);
    m_set = nullptr;
  }

 private:
  Set* m_set;
  std::string m_id;
};

}  // namespace mq::developments
