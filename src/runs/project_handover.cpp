// The project handover over the session and run registries.
#include "runs/project_handover.h"

#include "projects/lifecycle.h"
#include "util/result.h"

namespace mq::projects {

std::expected<LiveWork, CoreError> ProjectHandover::live(const std::string& project_id) {
  MQ_ASSIGN_OR_RETURN(const auto ids, project_thread_ids(project_id, m_known));
  LiveWork live;
  for (const auto& id : ids) {
    // The callback does nothing: the question is just whether with_session succeeds for this
    // thread.
    if (m_sessions.with_session(id, [](auto&&...) {}).has_value()) live.sessions.push_back(id);
  }
  for (const auto& id : ids) {
    auto runs = m_runs.list(id);
    if (runs && !runs->empty()) live.runs.push_back(id);
  }
  return live;
}

std::expected<void, CoreError> ProjectHandover::terminate(const std::string& project_id) {
  MQ_ASSIGN_OR_RETURN(const auto ids, project_thread_ids(project_id, m_known));
  // A failure leaves the threads after it untouched and does not bring back those already ended.
  for (const auto& id : ids) {
    // shutdown_thread reports nothing, so the result of the close depends on the session removal
    // alone.
    m_runs.shutdown_thread(id);
    auto removed = m_sessions.remove_and_wait(id);
    if (!removed && removed.error().kind() != "sessionNotFound") return std::unexpected(std::move(removed.error()));
  }
  return {};
}

}  // namespace mq::projects
