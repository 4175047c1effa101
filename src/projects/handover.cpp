// The closing section of a project close.
#include "projects/handover.h"

#include "projects/lifecycle.h"
#include "util/result.h"

namespace mq::projects {

// Closes a project through a chain of early returns in which the stored state is written only once
// live work is settled, so a refusal or a failed ending leaves it open.
std::expected<void, CoreError> close_project(ProjectRegistry& registry, Handover& handover, const std::string& id,
                                             const LiveWork& live, ConfirmLive confirm) {
  MQ_ASSIGN_OR_RETURN(const auto held, registry.lock_lifecycle());
  MQ_ASSIGN_OR_RETURN(auto state, machine::load(id));
  if (!state) return std::unexpected(CoreError::project_missing(id));
  if (!live.nothing_live()) {
    if (confirm == ConfirmLive::no) {
      // Sessions come first and duplicates stay: sessions t1, t2 with runs t2 give t1, t2, t2.
      std::vector<std::string> threads = live.sessions;
      threads.insert(threads.end(), live.runs.begin(), live.runs.end());
      return std::unexpected(CoreError::project_live(id, std::move(threads)));
    }
    MQ_TRY(handover.terminate(id));
  }
  state->open = false;
  // Saved before the registry is touched: a failed save returns with the open list unchanged.
  MQ_TRY(machine::save(*state));
  return registry.mark_closed(id);
}

}  // namespace mq::projects
