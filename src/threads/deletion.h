// Where a thread's console opens, and the check that a recorded branch is the thread's own
// before a deletion deletes it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "threads/registry.h"
#include "util/core_error.h"

namespace mq::threads::registry {

// The folder in which the thread's agent session opens, from the sessions' look-up.
using SessionCwd = std::function<std::expected<Path, CoreError>(const model::Thread&)>;

// The folder where the thread's console starts: consoleNoThread ("thread") for an unknown id,
// consoleNoThread ("folder") when the session has no folder; other errors as they are.
[[nodiscard]] std::expected<Path, CoreError> thread_console_folder(const ThreadRegistry& registry,
                                                                   std::string_view id,
                                                                   const SessionCwd& session_cwd);

// True only when git lists `tree` as a worktree of `repo` checked out on `branch`: a record that
// merely claims a branch (say "main") never gets it deleted. Runs git.
[[nodiscard]] bool branch_is_the_trees(const Path& repo, const Path& tree, const std::string& branch);

// Stops the thread's runs, terminal, consoles and agent session, and removes its briefing, each
// whatever the others did.
void stop_what_runs(const std::string& id, StopSeam& stop);

// Takes one root back: with its branch when git shows the root's worktree on it, else the tree
// only, the kept branch reported as a text that does not keep a record. Runs git.
[[nodiscard]] std::vector<git::worktree::Leftover> take_back(const model::Root& root, const std::string& branch);

}  // namespace mq::threads::registry
