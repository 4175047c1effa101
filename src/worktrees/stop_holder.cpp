// Stopping one holder of a worktree.
#include "worktrees/stop_holder.h"

#include <fmt/format.h>

namespace mq::worktrees::orphans {

// Picks the registry that owns the holder by its kind, asks it to close what the thread has there,
// and waits for the answer. A returned text means the holder may still be using the worktree. Runs
// are refused without touching either registry.
std::optional<std::string> stop_holder(pty::registry::SessionRegistry& registry, pty::shell::ShellRegistry& shells,
                                       const OrphanHolder& holder) {
  using Kind = HolderKind;
  const std::string& id = holder.thread_id;
  switch (holder.kind) {
    case Kind::session: {
      auto ended = registry.remove_and_wait(id);
      if (!ended) {
        // A session that is already gone is the wanted outcome, so it counts as stopped.
        if (ended.error().kind() == "sessionNotFound") return std::nullopt;
        return fmt::format("the session of thread {} could not be stopped: {}", id, ended.error().to_string());
      }
      if (!*ended) return fmt::format("the session of thread {} did not stop within 2 s", id);
      return std::nullopt;
    }
    case Kind::terminal:
      // Only an answer holding false is a failure; an empty optional passes as nothing left to
      // stop.
      if (shells.close_and_wait(id) == std::optional<bool>(false)) {
        return fmt::format("the terminal of thread {} did not stop within 2 s", id);
      }
      return std::nullopt;
    case Kind::console:
      if (!shells.close_thread_consoles_and_wait(id)) return fmt::format("a console of thread {} did not stop within 2 s", id);
      return std::nullopt;
    case Kind::run: return fmt::format("a run of thread {} is never stopped from here (RN-60)", id);
  }
  return std::nullopt;
}

}  // namespace mq::worktrees::orphans
