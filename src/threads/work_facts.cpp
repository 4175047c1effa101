// The work facts store.
#include "threads/work_facts.h"

namespace mq {

// Keeps the facts by thread id behind one mutex: readers get a copy, writers change the entry in
// place.
std::optional<WorkFact> WorkFacts::of(std::string_view id) const {
  auto guard = m_mutex.lock();
  if (!guard) return std::nullopt;
  const auto it = m_facts.find(id);
  if (it == m_facts.end()) return std::nullopt;
  return it->second;
}

bool WorkFacts::note(std::string_view id, const std::function<void(WorkFact&)>& change) {
  auto guard = m_mutex.lock();
  if (!guard) return false;
  auto it = m_facts.find(id);
  // A default entry comes first, so `change` sets only the fields it knows.
  if (it == m_facts.end()) it = m_facts.emplace(std::string(id), WorkFact{}).first;
  change(it->second);
  return true;
}

}  // namespace mq
