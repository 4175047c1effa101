// The pool of worker threads that runs task commands.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace mq::lib {

// Runs submitted jobs on worker threads. Most command handlers block (git, child processes, the
// engine, up to minutes), so the pool grows a thread whenever a job arrives and no worker is idle,
// up to `max_threads`; only beyond that do jobs wait in the queue. Workers stay once started.
// The destructor lets queued jobs finish, then joins every worker.
class TaskPool {
 public:
  static constexpr std::size_t default_max_threads = 256;

  explicit TaskPool(std::size_t max_threads = default_max_threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Queues `job`. Any thread. Returns false when no worker could be started and none exists,
  // in which case the job is dropped (the caller answers for it).
  [[nodiscard]] bool submit(std::function<void()> job);

  // How many worker threads exist now.
  [[nodiscard]] std::size_t thread_count() const;

 private:
  void work();

  const std::size_t m_max_threads;
  std::condition_variable m_wake;
  mutable std::mutex m_mutex;
  // Guarded by m_mutex.
  std::deque<std::function<void()>> m_queue;
  std::vector<std::thread> m_threads;
  std::size_t m_idle = 0;
  bool m_stopping = false;
};

}  // namespace mq::lib
