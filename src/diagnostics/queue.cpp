// The bounded record queue between producers and the log writer.
#include "diagnostics/queue.h"

namespace mq::diagnostics {

Queue::Push Queue::try_push(Entry entry) {
  {
    // The lock ends with this block, before the notify below, so a woken consumer does not run
    // straight into a mutex still held here.
    std::lock_guard lock(m_mutex);
    if (m_closed) return Push::closed;
    if (m_entries.size() >= m_capacity) {
      m_dropped.fetch_add(1);
      return Push::full;
    }
    m_entries.push_back(std::move(entry));
  }
  m_ready.notify_one();
  return Push::queued;
}

Queue::Wait Queue::pop_until(std::chrono::steady_clock::time_point deadline, Entry& out) {
  std::unique_lock lock(m_mutex);
  m_ready.wait_until(lock, deadline, [this] { return !m_entries.empty() || m_closed; });
  // Entries are looked at before m_closed, so a closed queue drains first.
  if (!m_entries.empty()) {
    out = std::move(m_entries.front());
    m_entries.pop_front();
    return Wait::entry;
  }
  return m_closed ? Wait::closed : Wait::timed_out;
}

void Queue::close() {
  {
    std::lock_guard lock(m_mutex);
    // Set under the lock, so a consumer between its check and its sleep cannot miss the change.
    m_closed = true;
  }
  m_ready.notify_all();
}

}  // namespace mq::diagnostics
