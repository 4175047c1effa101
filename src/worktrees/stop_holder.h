// Stopping what holds a worktree that is to be removed: its thread's agent session, terminal or
// consoles.
#pragma once

#include <optional>
#include <string>

#include "pty/registry.h"
#include "pty/shell.h"
#include "worktrees/holder.h"

namespace mq::worktrees::orphans {

// Stops one holder of a worktree: nothing when it stopped (or there was nothing), else why not.
[[nodiscard]] std::optional<std::string> stop_holder(pty::registry::SessionRegistry& registry,
                                                     pty::shell::ShellRegistry& shells,
                                                     const OrphanHolder& holder);

}  // namespace mq::worktrees::orphans
