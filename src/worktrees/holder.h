// What works inside a worktree folder: one snapshot of the live sessions, terminals, consoles and
// runs, each with the folder it works in, and the holders of one folder taken from it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "repo_commands/command_spec.h"

namespace mq::pty::registry {
class SessionRegistry;
}  // namespace mq::pty::registry
namespace mq::pty::shell {
class ShellRegistry;
}  // namespace mq::pty::shell
namespace mq::runs::registry {
class RunRegistry;
}  // namespace mq::runs::registry
namespace mq::threads::registry {
class ThreadRegistry;
}  // namespace mq::threads::registry

namespace mq::worktrees::orphans {

// Travels as "session", "terminal", "console" or "run".
enum class HolderKind : std::uint8_t { session, terminal, console, run };
[[nodiscard]] std::string_view to_string(HolderKind kind);

// A process that works inside a worktree; `run_kind` only for a run.
struct OrphanHolder {
  std::string thread_id;
  HolderKind kind = HolderKind::session;
  std::optional<commands::RunKind> run_kind;
  friend bool operator==(const OrphanHolder&, const OrphanHolder&) = default;
};

struct LiveEntry {
  std::string thread_id;
  std::filesystem::path folder;
  friend bool operator==(const LiveEntry&, const LiveEntry&) = default;
};

struct LiveRun {
  std::string thread_id;
  commands::RunKind kind = commands::RunKind::build;
  std::filesystem::path root;
};

// Sessions by thread id; terminals and consoles by thread id, then folder (consoles of one
// thread in one folder once); live runs by thread id, then kind text, stable.
struct LiveProcesses {
  std::vector<LiveEntry> sessions;
  std::vector<LiveEntry> terminals;
  std::vector<LiveEntry> consoles;
  std::vector<LiveRun> runs;
};

// Sorts the lists into the order above and drops repeated consoles.
void put_in_order(LiveProcesses& live);

// Reads each registry under its own lock, one after the other. A poisoned registry contributes
// nothing; a session whose thread is unknown or whose folder cannot be worked out is dropped.
// Never fails. Any thread; blocks while the registries are read.
[[nodiscard]] LiveProcesses live_processes(threads::registry::ThreadRegistry& threads,
                                           pty::registry::SessionRegistry& sessions,
                                           pty::shell::ShellRegistry& shells,
                                           runs::registry::RunRegistry& runs);

// `path` is `base` or lies below it, compared as same_path keys (nothing resolved).
[[nodiscard]] bool is_within(const std::filesystem::path& path, const std::filesystem::path& base);

// The live processes working within `folder`: sessions, terminals, consoles, then runs.
[[nodiscard]] std::vector<OrphanHolder> holders_within(const LiveProcesses& live,
                                                       const std::filesystem::path& folder);

}  // namespace mq::worktrees::orphans
