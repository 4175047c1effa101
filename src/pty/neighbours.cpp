// The defaults of what sessions ask of neighbouring subsystems.
#include "pty/neighbours.h"

#include "developments/briefing.h"
#include "paths/paths.h"
#include "projects/registry.h"
#include "request_history/store.h"
#include "session_bridge/handoff.h"

namespace mq::pty {

// Builds the table of functions through which sessions reach other subsystems. The absent table
// answers none or empty, except for the handoff, which reads the request history. The present
// table starts as a copy of it and replaces single entries with calls into the real subsystems,
// and one process-wide instance of that is handed out by reference. Callers can therefore call an
// entry without first checking that it is set.
Neighbours absent_neighbours() {
  return Neighbours{
      .project_root = [](lib::App&, std::string_view) -> Neighbours::MaybeFolder { return std::nullopt; },
      .chain_run_root = [](lib::App&, std::string_view) -> Neighbours::MaybeFolder { return std::nullopt; },
      .prepare_briefing = [](const threads::model::Thread&) -> std::optional<Neighbours::Path> { return std::nullopt; },
      .briefing_launch_args = [](const agents::profile::AgentProfile&,
                                 const std::optional<Neighbours::Path>&) { return std::vector<std::string>{}; },
      .briefing_launch_env = [](const agents::profile::AgentProfile&, const std::optional<Neighbours::Path>&)
          -> std::optional<std::pair<std::string, std::string>> { return std::nullopt; },
      .role_instructions = [](const threads::model::Thread&) -> std::optional<Neighbours::Path> { return std::nullopt; },
      .handoff = [](lib::App&, const std::optional<agents::profile::AgentProfile>&, const std::optional<Neighbours::Path>&,
                    std::string_view thread_id) -> std::optional<std::string> {
        // Only the thread id matters here. The old profile and folder are ignored, so no agent
        // transcript is looked for.
        auto text = request_history::RequestHistoryStore::handoff(thread_id);
        if (!text) return std::nullopt;
        return std::move(*text);
      },
  };
}

// Starts from the absent table, so an entry that is not assigned below keeps its absent answer
// instead of being an empty std::function, which would throw when called.
Neighbours present_neighbours() {
  // Open projects answer for their folders.
  Neighbours present = absent_neighbours();
  // The thread's one start-up document and how its profile carries it to the agent.
  present.prepare_briefing = [](const threads::model::Thread& thread) { return mq::prepare_briefing(thread); };
  present.briefing_launch_args = [](const agents::profile::AgentProfile& profile,
                                    const std::optional<Neighbours::Path>& briefing) {
    return briefing::launch_args(profile, briefing);
  };
  present.briefing_launch_env = [](const agents::profile::AgentProfile& profile,
                                   const std::optional<Neighbours::Path>& briefing) {
    return briefing::launch_env(profile, briefing);
  };
  present.role_instructions = [](const threads::model::Thread& thread) { return mq::role_instructions(thread); };
  // A restart with another profile hands over the old agent's own transcript when its profile
  // names one, else the thread's durable requests.
  present.handoff = [](lib::App&, const std::optional<agents::profile::AgentProfile>& old,
                       const std::optional<Neighbours::Path>& folder, std::string_view thread_id) {
    // The home folder is looked up at each handoff, not once when the table is built.
    return session_bridge::handoff_from(paths::user_home(), old, folder, thread_id);
  };
  present.project_root = [](lib::App& app, std::string_view project_id) -> Neighbours::MaybeFolder {
    // The registry's answer goes through the declared return type, so a failure stays distinct
    // from a project that is not open, which is an empty optional.
    return app.get<projects::ProjectRegistry>().root_of(std::string(project_id));
  };
  return present;
}

Neighbours& neighbours() {
  // Built on the first call, and the language makes that initialisation happen once even when
  // threads race for it. Later assignments through the returned reference have no such protection,
  // so entries must be replaced before other threads start calling them.
  static Neighbours in_use = present_neighbours();
  return in_use;
}

}  // namespace mq::pty
