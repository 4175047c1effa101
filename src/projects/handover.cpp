// The project handover and the closing section of a close.
#include "projects/handover.h"

#include "projects/lifecycle.h"
#include "util/result.h"

namespace mq::projects {

std::expected<LiveWork, CoreError> ProjectHandover::live(const std::string& project_id) {
  MQ_ASSIGN_OR_RETURN(const auto ids, project_thread_ids(project_id, m_known));
  LiveWork live;
  for (const auto& id : ids) {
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
  for (const auto& id : ids) {
    m_runs.shutdown_thread(id);
    auto removed = m_sessions.remove_and_wait(id);
    if (!removed && removed.error().kind() != "sessionNotFound") return std::unexpected(std::move(removed.error()));
  }
  return {};
}

std::expected<void, CoreError> close_project(ProjectRegistry& registry, Handover& handover, const std::string& id,
                                             const LiveWork& live, ConfirmLive confirm) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto state, machine::load(id));
  if (!state) return std::unexpected(CoreError::project_missing(id));
  if (!live.nothing_live()) {
    if (confirm == ConfirmLive::no) {
      std::vector<std::string> threads = live.sessions;
      threads.insert(threads.end(), live.runs.begin(), live.runs.end());
      return std::unexpected(CoreError::project_live(id, std::move(threads)));
    }
    MQ_TRY(handover.terminate(id));
  }
  state->open = false;
  MQ_TRY(machine::save(*state));
  return registry.mark_closed(id);
}

}  // namespace mq::projects
