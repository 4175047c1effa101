// Input into agent sessions, their resize and stop, and the bookkeeping of a thread's first input
// and of sessions left in progress by an earlier run.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app.h"
#include "lib/arg_records.h"
#include "pty/registry.h"
#include "pty/shell.h"
#include "util/core_error.h"

namespace mq::pty::session {

// The user's write into the thread's session (the command): the trace line, the delivery gesture
// (before the write, standing when it fails), the write, the first-use and start bookkeeping, the
// history entry and session_prompt_submitted. Fails only as the write fails.
[[nodiscard]] std::expected<void, CoreError> session_write(lib::App& app, std::string_view thread_id,
                                                           std::string_view data,
                                                           const std::optional<lib::SubmittedPrompt>& prompt,
                                                           const std::optional<lib::RequestDeclaration>& request);

// The application's own write: the write and, on the session's first input, the first use of
// its folder. No trace, gesture, start recording, history or event.
[[nodiscard]] std::expected<void, CoreError> session_write_in(lib::App& app, std::string_view thread_id,
                                                              std::string_view text);

// A typed text as the request history keeps it: one final CR dropped, then the bracketed-paste
// markers dropped from a text of at least 12 bytes that starts and ends with them.
[[nodiscard]] std::string history_text(std::string_view typed);

enum class StartMark : std::uint8_t { started_now, started_before, nothing_done };

// Writes the record's `startedAt` when it has none.
[[nodiscard]] StartMark mark_started_in(const std::filesystem::path& threads_dir, std::string_view thread_id);

[[nodiscard]] std::expected<void, CoreError> session_resize(lib::App& app, std::string_view thread_id,
                                                            std::uint16_t cols, std::uint16_t rows);

// Disarms the marks, puts the thread on the stop list, removes its session and notes its end
// (whatever the removal gave). Failures: sessionNotFound, poisoned.
[[nodiscard]] std::expected<void, CoreError> session_kill(lib::App& app, std::string_view thread_id);
[[nodiscard]] std::expected<void, CoreError> session_kill_in(const std::filesystem::path& stop_list,
                                                             registry::SessionRegistry& registry,
                                                             std::string_view thread_id);

// Start-up: every record of the folder left in `progress` is written as `stopped`; their ids, in
// catalog order.
[[nodiscard]] std::vector<std::string> stop_progress_records(const std::filesystem::path& threads_dir);

}  // namespace mq::pty::session
