// The delete worker: one thread that serves deletion jobs one at a time, in the order they were
// sent, off the command tasks; and its queue, registered as shared state.
#pragma once

#include <condition_variable>
#include <deque>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include "developments/destroy.h"
#include "lib/app.h"
#include "util/core_error.h"
#include "util/poisonable_mutex.h"
#include "worktrees/removal.h"
#include "worktrees/thread_delete.h"

namespace mq {

// One unit of deletion work.
using Job = std::variant<threads::ThreadJob, developments::destroy::DevelopmentJob, worktrees::orphans::OrphansJob>;

// The channel between senders and the worker. Any thread.
class JobChannel {
 public:
  // False when the worker has ended.
  [[nodiscard]] bool send(Job job);
  // The next job; none once no sender is left and nothing is queued.
  [[nodiscard]] std::optional<Job> receive();
  void close_sending();
  void close_receiving();

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Guarded by m_mutex.
  std::deque<Job> m_jobs;
  bool m_sending_closed = false;
  bool m_receiving_closed = false;
};

// The sending end: closing it (or dropping it) lets the worker end once the queue is empty.
class JobSender {
 public:
  explicit JobSender(std::shared_ptr<JobChannel> channel) : m_channel(std::move(channel)) {}
  JobSender(JobSender&&) noexcept = default;
  JobSender& operator=(JobSender&&) noexcept = default;
  JobSender(const JobSender&) = delete;
  JobSender& operator=(const JobSender&) = delete;
  ~JobSender();

  [[nodiscard]] bool send(Job job) const { return m_channel && m_channel->send(std::move(job)); }

 private:
  std::shared_ptr<JobChannel> m_channel;
};

// The worker's queue: empty until start-up installs the worker's sending end. Any thread.
class DeleteQueue {
 public:
  // Replaces the sending end; on a poisoned lock the new one is dropped (the worker then ends).
  void install(JobSender sender);
  // poisoned; notImplemented "the deletion worker is not running" when no worker takes it.
  [[nodiscard]] std::expected<void, CoreError> submit(Job job);

 private:
  util::PoisonableMutex m_mutex;
  // Guarded by m_mutex.
  std::optional<JobSender> m_sender;
};

// Starts the worker thread over `app` and returns its sending end. For a thread job it runs
// `destroy_thread` and emits `thread_delete_finished`; a development job is served by
// `serve_development_delete`, an orphan job by `serve_orphans_removal`. A job that throws ends with its event (ok
// false) and a line in the diagnostics log; the worker keeps serving.
[[nodiscard]] JobSender start_delete_worker(lib::App& app);

}  // namespace mq
