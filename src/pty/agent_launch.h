// Starting a thread's agent program: its command line, the environment through which it finds
// the thread's task lists and project, and the start of the task-identifier derivation.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agents/profile.h"
#include "pty/session.h"
#include "util/core_error.h"

namespace mq::pty::session {

using Env = std::vector<std::pair<std::string, std::string>>;

// The variables every agent session gets, in the order they are added: the profile's `env` (in
// key order), MORVAQUENTIS_TASKS, MORVAQUENTIS_TASKS_APP, MORVAQUENTIS_PROJECT (empty when no
// project lists the thread), MORVAQUENTIS_TASK, then the briefing variable. A variable that
// cannot be had is left out. Reads the project states, the thread records and the general list.
[[nodiscard]] Env agent_env(std::string_view thread_id, const agents::profile::AgentProfile& profile,
                            const std::optional<std::filesystem::path>& briefing);

// The profile's args, the resume args, then the briefing args.
[[nodiscard]] std::vector<std::string> agent_args(const agents::profile::AgentProfile& profile,
                                                  const std::vector<std::string>& resume_args,
                                                  const std::optional<std::filesystem::path>& briefing);

// Starts the derivation of the thread's task identifiers, then spawns the profile's command in
// `folder` with agent_args and agent_env (the cursor query is not answered). The session id is
// the thread id. Failures: those of spawn_program.
[[nodiscard]] std::expected<std::unique_ptr<PtySession>, CoreError> spawn_with_resume(
    std::string_view thread_id, const agents::profile::AgentProfile& profile, const std::filesystem::path& folder,
    const std::vector<std::string>& resume_args, const std::optional<std::filesystem::path>& briefing,
    std::uint16_t cols, std::uint16_t rows, SessionSink sink);

// The thread's briefing file when it exists as a regular file, else none.
[[nodiscard]] std::optional<std::filesystem::path> existing_briefing(std::string_view thread_id);

}  // namespace mq::pty::session
