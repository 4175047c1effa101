// The relaunch wrapper of an agent session's sink: a resumed agent that exits with an error before
// any real input is launched once more without resuming; an exit that cannot be relaunched, or of
// a launch that did not resume, is reported as a launch failure.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "agents/profile.h"
#include "lib/app.h"
#include "pty/registry.h"
#include "pty/session.h"
#include "util/core_error.h"

namespace mq::pty::relaunch {

// Whether the thread's registered session has had real input; unknown when none is registered
// or the registry's lock is poisoned.
enum class Input : std::uint8_t { yes, no, unknown };

struct Wrapped {
  pty::session::SessionSink sink;
  // Set by the starter once the session is registered; until then every exit passes as it is.
  std::shared_ptr<std::atomic<bool>> armed;
};

// Runs on the session's waiter and reader threads. `received_input` and `relaunch` own what they
// use; `relaunch` answers whether the new session runs.
[[nodiscard]] Wrapped sink_for(pty::session::SessionSink inner, std::string thread_id, bool resumed,
                               std::function<Input()> received_input, std::function<bool()> relaunch);

// The received-input query of the thread's registered session.
[[nodiscard]] std::function<Input()> input_query(lib::App& app, std::string thread_id);

// Takes the failed session out (a warning when it is not there), then spawns and registers the
// agent without resume arguments, with the thread's briefing file when one exists.
[[nodiscard]] std::expected<void, CoreError> restart_clean_in(pty::registry::SessionRegistry& registry,
                                                              pty::session::SessionSink sink, std::string_view thread_id,
                                                              const agents::profile::AgentProfile& profile,
                                                              const std::filesystem::path& folder, std::uint16_t cols,
                                                              std::uint16_t rows);

// restart_clean_in under a plain agent-session sink; a failure is warned. Runs on the failed
// session's waiter thread: nothing here waits for that thread.
[[nodiscard]] bool relaunch_without_resuming(lib::App& app, std::string_view thread_id,
                                             const agents::profile::AgentProfile& profile, const std::filesystem::path& folder,
                                             std::uint16_t cols, std::uint16_t rows);

}  // namespace mq::pty::relaunch
