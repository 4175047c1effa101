// The growing worker pool of task commands.
#include "lib/task_pool.h"

#include "diagnostics/diagnostics.h"

#include <system_error>

namespace mq::lib {

TaskPool::TaskPool(std::size_t max_threads) : m_max_threads(max_threads == 0 ? 1 : max_threads) {}

TaskPool::~TaskPool() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    threads.swap(m_threads);
  }
  m_wake.notify_all();
  for (auto& thread : threads) thread.join();
}

bool TaskPool::submit(std::function<void()> job) {
  std::unique_lock lock(m_mutex);
  m_queue.push_back(std::move(job));
  // Every queued job beyond the idle workers needs a thread of its own, so that a long blocking
  // handler never delays another command.
  const bool grow = m_queue.size() > m_idle && m_threads.size() < m_max_threads;
  if (grow) {
    try {
      m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No new thread: the job waits for an existing worker, if there is one.
      if (m_threads.empty()) {
        m_queue.pop_back();
        return false;
      }
    }
  }
  lock.unlock();
  m_wake.notify_one();
  return true;
}

std::size_t TaskPool::thread_count() const {
  std::lock_guard lock(m_mutex);
  return m_threads.size();
}

void TaskPool::work() {
  diagnostics::use_signal_stack_on_this_thread();
  std::unique_lock lock(m_mutex);
  for (;;) {
    ++m_idle;
    m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
    --m_idle;
    if (m_queue.empty()) return;  // stopping, nothing left to run
    auto job = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace mq::lib
