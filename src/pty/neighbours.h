// What sessions, terminals and consoles ask of the projects, runs, developments and handoff
// subsystems, as replaceable functions. Start-up plugs in each subsystem's own function once it
// exists; until then the defaults answer as a system without that subsystem would: no open
// project (consoleNoProject), no chain-runner run (terminalNoRun), no briefing, no role document
// and a handoff taken from the request history alone.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agents/profile.h"
#include "lib/app.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::pty {

struct Neighbours {
  using Path = std::filesystem::path;
  using MaybeFolder = std::expected<std::optional<Path>, CoreError>;
  using Env = std::vector<std::pair<std::string, std::string>>;

  // The root of an open project; none when the project is not open.
  std::function<MaybeFolder(lib::App&, std::string_view project_id)> project_root;
  // The root of the thread's lowest-ordinal chain-runner run; none when it has none.
  std::function<MaybeFolder(lib::App&, std::string_view thread_id)> chain_run_root;

  // Writes or removes the thread's briefing; the file the agent is to be briefed with, or none.
  std::function<std::optional<Path>(const threads::model::Thread&)> prepare_briefing;
  // The briefing arguments of a launch (empty unless the profile briefs by argument).
  std::function<std::vector<std::string>(const agents::profile::AgentProfile&, const std::optional<Path>& briefing)>
      briefing_launch_args;
  // The briefing variable of a launch (none unless the profile briefs by environment).
  std::function<std::optional<std::pair<std::string, std::string>>(const agents::profile::AgentProfile&,
                                                                   const std::optional<Path>& briefing)>
      briefing_launch_env;
  // The thread's role instruction document, or none.
  std::function<std::optional<Path>(const threads::model::Thread&)> role_instructions;
  // The handoff text for a new agent of the thread, composed from the old profile's conversation
  // in `folder` and the thread's request history; none when there is nothing to hand over.
  std::function<std::optional<std::string>(lib::App&, const std::optional<agents::profile::AgentProfile>& old,
                                           const std::optional<Path>& folder, std::string_view thread_id)>
      handoff;
};

// The functions in use; set up before the first command runs (start-up, or a test). Any thread
// may call them.
[[nodiscard]] Neighbours& neighbours();
// The answers of a system without those subsystems.
[[nodiscard]] Neighbours absent_neighbours();
// The absent answers with the subsystems this program has plugged in; what `neighbours()` starts
// with.
[[nodiscard]] Neighbours present_neighbours();

}  // namespace mq::pty
