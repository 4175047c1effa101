// Where a thread's agent session runs and with which profile, and the work facts of a launch.
#pragma once

#include <expected>
#include <filesystem>
#include <string_view>

#include "agents/profile.h"
#include "lib/app.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::pty::session {

// The folder the thread's agent session opens in: the folder of its role instruction document;
// else, for a thread of a known development, the development's roots; else the thread's own roots.
// Among the roots the first governance worktree, else the first worktree. Failures: threadNotFound
// "<id> (it has no roots)", noHomeDir and the development catalog's error. Any thread.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> session_cwd(const threads::model::Thread& thread);

struct LaunchTarget {
  agents::profile::AgentProfile profile;
  std::filesystem::path folder;
};

// The profile `profile_id` names and the session folder; the profile's error comes first.
[[nodiscard]] std::expected<LaunchTarget, CoreError> launch_target(const threads::model::Thread& thread,
                                                                   std::string_view profile_id);
// With the profile the record names.
[[nodiscard]] std::expected<LaunchTarget, CoreError> launch_target(const threads::model::Thread& thread);

// Sets the launch-attempted fact; no recompute.
void note_launch_attempt(lib::App& app, std::string_view thread_id);
// Sets launch-attempted, clears session-ended and agent-absent, then recomputes the work state
// (also when the facts' lock is poisoned).
void note_session_started(lib::App& app, std::string_view thread_id);

}  // namespace mq::pty::session
