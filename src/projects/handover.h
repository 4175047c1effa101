// Finding and ending the live work of a project's threads (agent sessions and runs), and the
// closing section of a project close that decides on it.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "lib/shared_state.h"
#include "projects/registry.h"
#include "util/core_error.h"

namespace mq::projects {

// What still runs for a project's threads: the threads with an agent session, and those with
// at least one run, each in the project's thread order.
struct LiveWork {
  std::vector<std::string> sessions;
  std::vector<std::string> runs;
  [[nodiscard]] bool nothing_live() const { return sessions.empty() && runs.empty(); }
};

class Handover {
 public:
  virtual ~Handover() = default;
  [[nodiscard]] virtual std::expected<LiveWork, CoreError> live(const std::string& project_id) = 0;
  // Ends every run and agent session of the project's threads, waiting for each.
  [[nodiscard]] virtual std::expected<void, CoreError> terminate(const std::string& project_id) = 0;
};

// The application's handover over the session and run registries, built for one close with the
// known thread ids. Blocks while sessions and runs end (each waited for at most 2 s).
class ProjectHandover final : public Handover {
 public:
  ProjectHandover(pty::registry::SessionRegistry& sessions, runs::registry::RunRegistry& runs,
                  std::vector<std::string> known)
      : m_sessions(sessions), m_runs(runs), m_known(std::move(known)) {}

  // A thread whose question fails counts as without a session or runs.
  [[nodiscard]] std::expected<LiveWork, CoreError> live(const std::string& project_id) override;
  // Every thread visited in order: its runs shut down, then its session removed and awaited; a
  // thread without a session is fine, any other failure stops and is the result.
  [[nodiscard]] std::expected<void, CoreError> terminate(const std::string& project_id) override;

 private:
  pty::registry::SessionRegistry& m_sessions;
  runs::registry::RunRegistry& m_runs;
  std::vector<std::string> m_known;
};

enum class ConfirmLive { no, yes };

// The closing section of a close, under the lifecycle lock: the state loaded (projectMissing
// without one); live work refused (projectLive) unless confirmed, then ended; the state saved
// closed and the project taken out of the open list. `live` is what the caller measured before.
// A failure of the ending leaves the project open; what ended stays ended.
[[nodiscard]] std::expected<void, CoreError> close_project(ProjectRegistry& registry, Handover& handover,
                                                           const std::string& id, const LiveWork& live,
                                                           ConfirmLive confirm);

}  // namespace mq::projects
