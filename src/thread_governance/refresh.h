// Bringing a thread's governance worktree up to date with the trunk, and the thread's
// pieces-done fact with it.
#pragma once

#include "governance/cache.h"
#include "util/core_error.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace mq::lib {
class App;
}  // namespace mq::lib

namespace mq::governance {

// The trunk of a governance root: the `defaultBranch` of the governance repository in the root's
// model (from the cache) when it names one, else "main"; a model that cannot be read is "main".
[[nodiscard]] std::string trunk_of(Cache& cache, const std::filesystem::path& root);

// The git part of the refresh: the folder must be a linked worktree (rootMissing otherwise), on
// a branch (governanceRefreshDetached, naming origin/<trunk>) and clean apart from the work reports
// under its top-level "work-reports/" (governanceRefreshDirty, paths relative to it); then
// origin/<trunk> is merged. `trunk` is asked for only by a detached
// refusal and by the merge. Yields whether HEAD moved.
[[nodiscard]] std::expected<bool, CoreError> governance_refresh_in(const std::filesystem::path& path,
                                                                   const std::function<std::string()>& trunk);

// Sets the thread's pieces-done fact from its pieces and its root's model (unknown on any
// failure; nothing when its root cannot be found), then recomputes its work state. Never fails.
void refresh_pieces_of_thread(lib::App& app, std::string_view thread_id);

// The whole command: root lookup, refresh, on a change the cache entry dropped and
// governance_changed emitted once, then the pieces-done fact. Yields `changed`.
[[nodiscard]] std::expected<bool, CoreError> thread_governance_refresh(lib::App& app, std::string_view thread_id);

// Drops the root's cached model and tells the window; a failed emission is only logged.
void announce_changed(lib::App& app, const std::filesystem::path& root);

}  // namespace mq::governance
