// What a project close asks of the live work of its threads (agent sessions and runs), and the
// closing section of a close that decides on it.
#pragma once

#include <expected>
#include <string>
#include <vector>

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

enum class ConfirmLive { no, yes };

// The closing section of a close, under the lifecycle lock: the state loaded (projectMissing
// without one); live work refused (projectLive) unless confirmed, then ended; the state saved
// closed and the project taken out of the open list. `live` is what the caller measured before.
// A failure of the ending leaves the project open; what ended stays ended.
[[nodiscard]] std::expected<void, CoreError> close_project(ProjectRegistry& registry, Handover& handover,
                                                           const std::string& id, const LiveWork& live,
                                                           ConfirmLive confirm);

}  // namespace mq::projects
