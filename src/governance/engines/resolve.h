// Resolving the engine a thread's agent session sees, at the moment the session is spawned.
#pragma once

#include "governance/engines/record.h"

#include <string>
#include <utility>
#include <vector>

namespace mq::governance::engines {

// The environment the session's child gets: this process's environment with the session
// variables set over it in order (a later one replacing an earlier one of the same name).
struct ChildEnvironment {
  // `PATH` with its raw value when the environment has one; nothing else takes part in a lookup.
  std::vector<std::pair<std::string, std::string>> lookup;
  // Every variable whose name and value are both valid UTF-8.
  std::vector<std::pair<std::string, std::string>> full;
};

[[nodiscard]] ChildEnvironment childs_environment(const SessionVariables& variables);

// Looks `quillaret` up on the child's PATH and, when found, asks it for its version in exactly
// the child's environment (nothing of this process's environment reaches it otherwise). Never
// fails; blocks while the version probe runs, without a time limit.
[[nodiscard]] EngineRecord resolve(const std::string& thread_id, const std::string& profile_id,
                                   const SessionVariables& variables);

// Called by every agent-session spawn: resolves and writes the thread's record on a detached
// thread "record-engine" and returns at once. Failures are only logged; the session variables
// never are.
void record_at_launch(std::string thread_id, std::string profile_id, SessionVariables variables);

}  // namespace mq::governance::engines
