// A thread's one start-up document: the briefing file `<application home>/briefings/<thread
// id>.md` (its place, writing and removal), the role instructions the engine wrote for a role
// thread, the choice between the two at a session start, and how the chosen file reaches the
// agent (arguments or an environment variable, as its profile asks).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "agents/profile.h"
#include "threads/model.h"
#include "util/core_error.h"

namespace mq::briefing {

// The briefing file of `name` (a thread id). ioError when "<name>.md" is not one plain file name
// inside the briefings folder; noHomeDir without an application home. Creates nothing.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> path_for(std::string_view name);

// Replaces the briefing file with exactly `contents` (folder created as needed) through a hidden
// temporary and a rename; the old file stays when anything fails. The errors of path_for, ioError.
[[nodiscard]] std::expected<std::filesystem::path, CoreError> write(std::string_view name, std::string_view contents);

// Deletes the briefing file; a missing file is fine. The errors of path_for, or ioError.
[[nodiscard]] std::expected<void, CoreError> remove(std::string_view name);

// The profile's `arg` vehicle with every "{briefing}" replaced by the path; empty for any other
// vehicle or without a path.
[[nodiscard]] std::vector<std::string> launch_args(const agents::profile::AgentProfile& profile,
                                                   const std::optional<std::filesystem::path>& path);

// (variable, path) for an `env` vehicle and a path; none otherwise.
[[nodiscard]] std::optional<std::pair<std::string, std::string>> launch_env(
    const agents::profile::AgentProfile& profile, const std::optional<std::filesystem::path>& path);

}  // namespace mq::briefing

namespace mq {

// The instructions file the engine wrote for this role thread, from its development record; none
// without a development, a readable record, an entry for the thread or its `instructions`. Never
// fails and logs nothing. Any thread.
[[nodiscard]] std::optional<std::filesystem::path> role_instructions(const threads::model::Thread& thread);

// The one document the thread's agent gets at a session start: its role instructions, else the
// briefing file of its specification level (written now from the engine's criterion), else none.
// A thread without a level loses its old briefing file. Never fails: problems are warned about.
// Blocks on the engine's spec-levels report the first time a language is asked for.
[[nodiscard]] std::optional<std::filesystem::path> prepare_briefing(const threads::model::Thread& thread);

}  // namespace mq
