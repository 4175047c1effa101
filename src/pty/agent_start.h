// Starting and restarting a thread's agent session.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "lib/app.h"
#include "lib/arg_records.h"
#include "lib/results.h"
#include "util/core_error.h"

namespace mq::pty::session {

// The answer carries the agent's own conversation id as found before the launch; none when the
// profile names no session-id file or it gives no id.
using lib::SessionStarted;

// Starts the thread's agent with the profile its record names (`profile_id` only warns when it
// differs), resuming by the profile's rule. sessionExists, before anything is prepared, when one
// is registered. Runs in the dispatch call; holds no lock across its steps.
[[nodiscard]] std::expected<SessionStarted, CoreError> session_start(lib::App& app, std::string_view thread_id,
                                                                     const std::optional<std::string>& profile_id,
                                                                     const std::optional<lib::SizeArg>& size);

// Replaces the thread's session, optionally with another profile (not stored in the record); with
// another profile the new agent starts fresh and the handoff text is typed into it.
[[nodiscard]] std::expected<SessionStarted, CoreError> session_restart(lib::App& app, std::string_view thread_id,
                                                                       const std::optional<lib::SizeArg>& size,
                                                                       const std::optional<std::string>& profile_id);

}  // namespace mq::pty::session
