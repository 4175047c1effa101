// The application's side of a project close: the live work of the project's threads found and
// ended over the session and run registries.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "projects/handover.h"
#include "pty/registry.h"
#include "runs/registry.h"
#include "util/core_error.h"

namespace mq::projects {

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

}  // namespace mq::projects
