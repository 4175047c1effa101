// The delete worker, its channel and its queue.
#include "worktrees/delete_queue.h"

#include <fmt/format.h>

#include <exception>
#include <thread>

#include "diagnostics/diagnostics.h"
#include "util/result.h"
#include "worktrees/development_delete.h"

namespace mq {
namespace {

void serve(lib::App& app, const threads::ThreadJob& job) {
  std::expected<std::vector<std::string>, CoreError> outcome;
  try {
    outcome = threads::destroy_thread(app, job);
  } catch (const std::exception& error) {
    diagnostics::warned(fmt::format("[delete] deleting thread '{}' failed unexpectedly: {}", job.thread_id,
                                    error.what()));
    outcome = std::unexpected(CoreError::from_io(error.what()));
  } catch (...) {
    diagnostics::warned(fmt::format("[delete] deleting thread '{}' failed unexpectedly", job.thread_id));
    outcome = std::unexpected(CoreError::from_io("unknown failure"));
  }
  if (auto failed = app.emit("thread_delete_finished", threads::delete_finished_payload(job.thread_id, outcome))) {
    diagnostics::warned(fmt::format("[ipc] thread_delete_finished could not be emitted: {}", *failed));
  }
}

void serve(lib::App& app, const developments::destroy::DevelopmentJob& job) {
  try {
    developments::destroy::serve_development_delete(app, job);
  } catch (const std::exception& error) {
    // The reservation went with the unwinding; the window still hears that the job ended.
    diagnostics::warned(fmt::format("[delete] deleting development '{}' failed unexpectedly: {}", job.development_id,
                                    error.what()));
    (void)app.emit("development_delete_finished",
                   developments::destroy::delete_finished_payload(
                       job.development_id, std::unexpected(CoreError::from_io(error.what()))));
  }
}

void serve(lib::App& app, const worktrees::orphans::OrphansJob& job) {
  try {
    worktrees::orphans::serve_orphans_removal(app, job);
  } catch (const std::exception& error) {
    // The reservation went with the unwinding; the window still hears that the job ended.
    diagnostics::warned(fmt::format("[delete] removing orphan worktrees of project '{}' failed unexpectedly: {}",
                                    job.subject.project_id, error.what()));
    worktrees::orphans::RemovalOutcome outcome;
    outcome.refusal = fmt::format("the removal failed unexpectedly: {}", error.what());
    (void)app.emit("worktrees_orphans_finished", worktrees::orphans::finished_payload(job.subject.project_id, outcome));
  }
}

}  // namespace

bool JobChannel::send(Job job) {
  {
    std::lock_guard lock(m_mutex);
    if (m_receiving_closed) return false;
    m_jobs.push_back(std::move(job));
  }
  m_changed.notify_one();
  return true;
}

std::optional<Job> JobChannel::receive() {
  std::unique_lock lock(m_mutex);
  m_changed.wait(lock, [&] { return !m_jobs.empty() || m_sending_closed; });
  if (m_jobs.empty()) return std::nullopt;
  Job job = std::move(m_jobs.front());
  m_jobs.pop_front();
  return job;
}

void JobChannel::close_sending() {
  {
    std::lock_guard lock(m_mutex);
    m_sending_closed = true;
  }
  m_changed.notify_all();
}

void JobChannel::close_receiving() {
  std::lock_guard lock(m_mutex);
  m_receiving_closed = true;
  m_jobs.clear();
}

JobSender::~JobSender() {
  if (m_channel) m_channel->close_sending();
}

void DeleteQueue::install(JobSender sender) {
  auto guard = m_mutex.lock();
  if (!guard) return;  // the new sender is dropped here, which ends the worker
  m_sender = std::move(sender);
}

std::expected<void, CoreError> DeleteQueue::submit(Job job) {
  auto guard = m_mutex.lock();
  if (!guard) return std::unexpected(std::move(guard.error()));
  if (!m_sender || !m_sender->send(std::move(job))) {
    return std::unexpected(CoreError::not_implemented("the deletion worker is not running"));
  }
  return {};
}

JobSender start_delete_worker(lib::App& app) {
  auto channel = std::make_shared<JobChannel>();
  // Detached: the worker lives as long as the process. Exit waits on the thread registry's
  // pending deletions, not on this thread, and jobs still queued at exit are dropped.
  std::thread([&app, channel] {
    while (auto job = channel->receive()) {
      std::visit([&](const auto& kind) { serve(app, kind); }, *job);
    }
    channel->close_receiving();
  }).detach();
  return JobSender(channel);
}

}  // namespace mq
