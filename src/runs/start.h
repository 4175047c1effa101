// Starting a run for a thread (`run_start`) and the sink that turns its session's reports into
// `run_output` and `run_exit`; the worktree reset.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "pty/session.h"
#include "repo_commands/command_spec.h"
#include "runs/invocation.h"
#include "runs/registry.h"
#include "runs/subjects.h"
#include "util/core_error.h"

namespace mq::runs {

struct RunRequest {
  std::string thread_id;
  commands::RunKind kind = commands::RunKind::build;
  std::string root;
  std::optional<Size> size;
  std::optional<commands::RunMode> mode;
  std::optional<std::string> repo;
  std::optional<std::string> profile;
  std::optional<bool> rerun_approved;
};

// Every error before the reservation leaves nothing reserved; the later steps release the ordinal
// before they fail. Emits nothing itself. The chain mode starts a chain for the thread.
[[nodiscard]] std::expected<registry::RunState, CoreError> run_start(const lib::App& app,
                                                                     std::shared_ptr<registry::RunRegistry> registry,
                                                                     const threads::registry::ThreadRegistry& threads,
                                                                     const RunRequest& request);

// Output becomes one `run_output` each; an exit is recorded first, then emitted as `run_exit`.
[[nodiscard]] pty::session::SessionSink run_sink(const lib::App& app, std::shared_ptr<registry::RunRegistry> registry,
                                                 commands::RunKind kind, std::uint64_t ordinal);

// Puts the thread's governed worktree back to its last commit; every refusal comes before anything
// on disk changes.
[[nodiscard]] std::expected<void, CoreError> worktree_reset(registry::RunRegistry& registry,
                                                            const threads::registry::ThreadRegistry& threads,
                                                            const std::string& thread_id);
[[nodiscard]] std::expected<void, CoreError> worktree_reset_in(registry::RunRegistry& registry,
                                                               const std::string& thread_id,
                                                               const std::vector<threads::model::Root>& roots);

}  // namespace mq::runs
